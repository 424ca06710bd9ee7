// Dialog templates and controls of the framework's dialog tests.
#pragma once

#define IDD_TEST_KEYS 300
#define IDD_TEST_HOST 301
#define IDD_TEST_PAGE 302
#define IDD_TEST_EXCHANGE 303

// Control IDs are grouped in blocks of ten by test control, so each new control should take an
// unused value in its own block.
#define IDC_TEST_EDIT 1001
#define IDC_TEST_PAGE_FIRST 1011
#define IDC_TEST_PAGE_SECOND 1012
// The radio IDs run consecutively from 1021 to 1023.
#define IDC_TEST_RADIO_A 1021
#define IDC_TEST_RADIO_B 1022
#define IDC_TEST_RADIO_C 1023
#define IDC_TEST_CHECK 1031
#define IDC_TEST_SHORT_A 1051
#define IDC_TEST_SHORT_B 1052
#define IDC_TEST_SHORT_LABEL 1053
#define IDC_TEST_SHORT_AFTER 1054
