// Resource and control ids of the control panel (shared by the resource
// script and the code, so plain macros).
#pragma once

#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_AUDIOCPL_DIALOG 102
#define IDD_PAGE_ASIO 108
#define IDR_MAINFRAME 128
#define IDB_BANNER 129
#define IDR_WAVE_CHIME 132

#define IDC_VERSION_LINE 1000
#define IDC_PAGE_TABS 1002
#define IDC_DRIVER_STATE 1018
#define IDC_STREAM_STATE 1019
#define IDC_AUTO_ADJUST 1020
#define IDC_BUFFER_SLIDER 1021
#define IDC_BUFFER_SIZE 1024
#define IDC_BITS_16 1025
#define IDC_BITS_24 1026
#define IDC_STATUS_LABEL 1027
#define IDC_BUFFER_GROUP 1028
#define IDC_BITS_LABEL 1029
#define IDC_STATUS_LINE 1030
#define IDC_BANNER 1031
