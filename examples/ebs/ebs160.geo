12
251 951 1371 1421
4He 4He
3035
20
Cornell
0 160
70
2.01 7.99
dead 150
Si 1
O sigmacalc_16O_alpha_alpha_16O_160deg.r33

