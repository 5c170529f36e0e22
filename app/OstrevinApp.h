// The application object: runs the main dialog once, then the process ends.
#pragma once

#include "Framework.h"

class COstrevinApp : public CWinApp {
public:
    BOOL InitInstance() override;

    DECLARE_MESSAGE_MAP()
};
