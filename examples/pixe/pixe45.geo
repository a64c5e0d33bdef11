28
1 1
1H X
3000
150
IBM
0 135
10
sili_eff.dat
\ Keyword section: the 12 um Mylar absorber in front of the detector (C10H8O4,
\ 1.668 mg/cm2 = 115000e15 at/cm2), one foil layer: thickness, then element and amount.
foil 1
115000 C 10 H 8 O 4
