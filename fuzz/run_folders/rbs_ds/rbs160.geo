12
201 450 451 701 1051 1111
4He 4He
2027
10
Cornell
0 160
5
1.72 8.28
\ Keyword section: none needed for this spectrum (ZBL stopping, Rutherford cross sections).
ds back.dat 0.5
ds fast
