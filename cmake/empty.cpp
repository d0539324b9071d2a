// Placeholder source for a library folder that holds no code yet.
