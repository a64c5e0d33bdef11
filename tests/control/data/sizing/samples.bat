film1.dat 10 rbs film 2
film2.dat 10 erda
bulk1.dat 5 rbs bulk
