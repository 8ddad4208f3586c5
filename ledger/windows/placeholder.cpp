// Windows arrive one unit at a time.
