// The executable holds no code of its own: the process entry comes from
// platform_main, WinMain from shell/, everything else from the subsystems.
