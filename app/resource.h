// Resource ids of the program.
#pragma once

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
#define IDM_ABOUTBOX        0x0010
