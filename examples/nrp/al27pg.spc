nrp_al_on_si.dat 10.0 nrp al27pg
