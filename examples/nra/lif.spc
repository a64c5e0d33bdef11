lif_zero_2048.dat 10.0 nra160 lif
