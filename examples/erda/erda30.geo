12
300 460
4He 1H
2600
18
G
75 30 75
5
2 0
\ Keyword section. The spectrum ps_erda.dat is NOT A MEASUREMENT: it is this batch simulated
\ by vlk itself (run option 0p, Poisson noise), channel 1 holding the real time of 600 s.
\ The 12 um Mylar stopping foil in front of the detector (C10H8O4, 1.39 g/cm3 =
\ 115000e15 at/cm2) stops the helium scattered forward by the film and the substrate and
\ lets the hydrogen recoils through. No cross-section file: the built-in 1H(4He,1H)4He
\ recoil cross section of a helium-4 beam detecting protium.
foil 115000
C 10 H 8 O 4
