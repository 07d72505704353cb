#pragma once

// Registers by name the window classes the navigation model makes its bars
// and panes of: "CQVBar", "CInkBarWnd", "CPadTreeWnd", "CSearchTreeWnd" and
// their bases. The folder tree is the main program's and registered by it.
void RegisterNavigationClasses();
