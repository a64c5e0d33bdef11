ebs_3035keV_He_AuSiO2Si.dat 0.801 ebs160 ausio2si
