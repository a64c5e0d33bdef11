12
1 2048
7Li 1H 4He 4He 17346.82 4He
2000
20
Cornell
30 160
10
5 0
\ Keyword section: the measured 7Li(p,a0)4He cross section of the reaction element, and
\ no straggling (straggling factor 0): the detector resolution alone.
7Li li7pa0n.r33
chu 0
