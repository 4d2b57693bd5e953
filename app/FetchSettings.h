#pragma once
// The settings every transfer of a fetch takes from the dialog: proxy, cookies, the
// certificate authority of this fetch (m_fetchCaFile) and the wait before a retry.

#include "app/KestruneDlg.h"
#include "download/Transfer.h"

download::TransferSettings TransferSettingsOf(const CKestruneDlg& dlg);
