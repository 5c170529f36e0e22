// The one source of the layer link checks (see CMakeLists.txt): the DLL's
// content is the layer library linked in whole.
