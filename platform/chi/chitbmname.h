// The name a target buffer manager was created with, for log lines that identify a queue.
#pragma once

#include "chi/chitargetbuffermanager.h"

/// The TBM's name; "" for a null TBM or one without a name. The text lives as long as the TBM. Thread safe.
const CHAR* GetTargetBufferManagerName(const CHITargetBufferManager* pTBM);
