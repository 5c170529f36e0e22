// The program's entry: the one application object, built during static
// initialisation, and the framework's start.
#include "OstrevinApp.h"

COstrevinApp theApp;

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) { return AfxWinMain(instance); }
