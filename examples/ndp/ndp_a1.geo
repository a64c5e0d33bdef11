12
650 950
10B nn 4He 7Li 2312.3 4He
286330
15
IBM
0 180
10
2 0
\ Keyword section. Neutron depth profiling: a thermal neutron beam ("nn" as the beam
\ particle) on 10B, alphas of the branch to the 478 keV state of 7Li (Q = 2312.3 keV,
\ 93.7 % of the captures) seen by a detector facing the surface (exit angle 0).
\ The fourth line is the reaction's differential cross section in mb/sr, not a beam
\ energy: 3840 b x 0.937 / (4 pi) = 286330 mb/sr at thermal energy, the same at every
\ depth (the neutrons lose no energy). No cross-section file is named.
\ The spectrum ndp_a0.geo of the ground-state branch is added into this one with this
\ one's calibration (the "<1>" of the batch file): the measured spectrum holds both alpha
\ groups of one detector.
