steel.gup 1.0 pixe45 steel
