// The frame object's own log: straight to the system log under the tag "VevFrame", no level mask.
#pragma once

#include <android/log.h>

#define VEV_FRAME_LOG_TAG "VevFrame"

// Every line starts with "<operation><line>: "; a statement's format and arguments are its own text
// after that prefix, which the macro adds with the two arguments that fill it.
#define VEV_FRAME_LOG(priority, fmt, ...)                                                                              \
    __android_log_print(priority, VEV_FRAME_LOG_TAG, "%s<%d>: " fmt, __func__, __LINE__, ##__VA_ARGS__)

#define VEV_FRAME_LOGE(fmt, ...) VEV_FRAME_LOG(ANDROID_LOG_ERROR, fmt, ##__VA_ARGS__)
#define VEV_FRAME_LOGI(fmt, ...) VEV_FRAME_LOG(ANDROID_LOG_INFO, fmt, ##__VA_ARGS__)
#define VEV_FRAME_LOGD(fmt, ...) VEV_FRAME_LOG(ANDROID_LOG_DEBUG, fmt, ##__VA_ARGS__)
