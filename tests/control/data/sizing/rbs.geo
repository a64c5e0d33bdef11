6 512
100 400 50 900
\ 2 MeV helium, Cornell geometry
4He 4He
2000 5
15 0.01 1 0.001
Cornell
10 170 0.5 0.2
3.5
2.0 10.0
path_sigma xs/
O o_table.dat
molstop 4He SiO2 sio2.stp
