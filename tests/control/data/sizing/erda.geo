0
10 500
35Cl 1H
12000
15
I
0 150
1
2 10
foil 1000
C 10 H 8 O 4
molstop 1H SiO2 sio2.stp
molfit 1H Al2O3 al2o3.stp
