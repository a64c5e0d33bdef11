12
650 950
10B nn 4He 7Li 2789.9 4He
19251
15
IBM
0 180
10
2 0
\ Keyword section. The ground-state branch of 10B(n,a)7Li (Q = 2789.9 keV, 6.3 % of the
\ captures): 3840 b x 0.063 / (4 pi) = 19251 mb/sr on the fourth line. Added into the
\ spectrum of the excited-state branch (ndp_a1.geo).
