// The About box.
#pragma once

#include "Framework.h"

class CAboutDlg : public CDialogEx {
public:
    CAboutDlg();

    DECLARE_MESSAGE_MAP()
};
