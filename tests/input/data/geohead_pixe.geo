26
\ no fit windows for PIXE
1 2
1H X
3000
150
I
0 135
10
detector_calibration.cal
