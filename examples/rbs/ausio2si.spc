rbs_2027keV_He_AuSiO2Si.dat 3.2 rbs160 ausio2si
