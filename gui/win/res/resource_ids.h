// Resource numbers of the program and its satellite text library (also read by windres).
#pragma once

#define IDD_ABOUT 100
#define IDD_MAIN_PAGE 104
#define IDD_INFO_PAGE 105
#define IDR_MAINFRAME 128
#define IDD_INITIAL 134
#define IDD_OK 135
#define IDD_POWER 136
#define IDD_SECOND 137
#define IDD_PROGRESS 141

#define IDC_INITIAL_TEXT 1056
#define IDC_OK_TEXT 1057
#define IDC_POWER_TEXT 1058
#define IDC_SECOND_TEXT 1059
#define IDC_PROGRESS_BAR 1085
#define IDC_PROGRESS_TEXT 1086
#define IDC_ABOUT_VERSION 1090
#define IDC_ABOUT_LINE 1091
#define IDC_PAGE_NOTE 1092

#define IDM_ABOUTBOX 16

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif
