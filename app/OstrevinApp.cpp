/*
 * Prepares the common controls and shell support, then runs the main dialog modally inside
 * InitInstance.
 */
#include "OstrevinApp.h"

#include "CommandLine.h"
#include "OstrevinDlg.h"

BEGIN_MESSAGE_MAP(COstrevinApp, CWinApp)
    ON_COMMAND(ID_HELP, OnHelp)
END_MESSAGE_MAP()

BOOL COstrevinApp::InitInstance() {
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&icc);

    CWinApp::InitInstance();

    auto* shellManager = new CShellManager;
    CMFCVisualManager::SetDefaultManager<CMFCVisualManagerWindows>();
    SetRegistryKey(L"Local AppWizard-Generated Applications");

    COstrevinDlg dlg;
    // Set before DoModal, because OnInitDialog reads the start folder and restores the settings.
    dlg.m_startFolder = StartFolder(::GetCommandLineW());
    dlg.RememberIn(Settings::kProgramKey);
    m_pMainWnd = &dlg;
    dlg.DoModal();
    // The dialog is a local, so this pointer must not outlive it.
    m_pMainWnd = nullptr;

    delete shellManager;
    // No message loop: the process ends with the dialog.
    return FALSE;
}
