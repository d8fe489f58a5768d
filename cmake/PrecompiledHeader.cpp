// The unit that builds the precompiled header the modules share; it has no code of its own.
