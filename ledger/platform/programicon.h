#pragma once

// Both programs show one icon of their own on every window: set once on the application, at start.
void useProgramIcon();
