// Resource ids of the program.
#pragma once

// Numbers the program's dialogs, controls and commands, so that code and resources can refer to
// them by the same names.
#define IDD_ABOUTBOX        100
#define IDS_ABOUTBOX        101
#define IDD_OSTREVIN_DIALOG 102
#define IDR_MAINFRAME       128
#define IDC_BROWSE          1000
#define IDC_DIRECTORY       1001
#define IDC_RUN_QUERY       1002
#define IDC_TREE            1003
#define IDC_TREELIST        1004
#define IDC_SURVEY_STATUS   1005
#define IDC_THREADS         1006
#define IDC_INFO_CLASS      1007
#define IDC_FIND_LABEL      1010
#define IDC_FIND_TEXT       1011
#define IDC_FIND_MATCHCASE  1012
#define IDC_FIND_WHOLENAME  1013
#define IDC_FIND_NEXT       1014
#define IDC_FIND_PREVIOUS   1015
#define IDC_FIND_ATTRIBUTES 1016
#define IDC_FIND_FILTER     1017
#define IDC_FIND_NOTE       1018
#define IDC_FIND_CLOSE      1019
#define IDC_OPEN_SAVED      1020   // a command: open the start file as a saved survey
// The low four bits are zero, as a command in a window's system menu needs, because WM_SYSCOMMAND
// uses those bits itself.
#define IDM_ABOUTBOX        0x0010
