// The frame object's own log: straight to the system log under the tag "VevFrame", no level mask.
#pragma once

#include <android/log.h>

#define VEV_FRAME_LOG_TAG "VevFrame"

// Every format starts with "%s<%d>: ", filled with the operation's name and the source line.
#define VEV_FRAME_LOG(priority, fmt, ...) \
    __android_log_print(priority, VEV_FRAME_LOG_TAG, fmt, __func__, __LINE__, ##__VA_ARGS__)

#define VEV_FRAME_LOGE(fmt, ...) VEV_FRAME_LOG(ANDROID_LOG_ERROR, fmt, ##__VA_ARGS__)
#define VEV_FRAME_LOGI(fmt, ...) VEV_FRAME_LOG(ANDROID_LOG_INFO, fmt, ##__VA_ARGS__)
#define VEV_FRAME_LOGD(fmt, ...) VEV_FRAME_LOG(ANDROID_LOG_DEBUG, fmt, ##__VA_ARGS__)
