// The object model is built here.
