ps_erda.dat 0.5 erda30 ps_on_si
