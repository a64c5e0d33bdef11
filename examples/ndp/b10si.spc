b10si_ndp.dat 0.5768 ndp_a1 b10si
b10si_ndp.dat 0.5768 ndp_a0 <1>
