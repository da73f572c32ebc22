#pragma once

#include <QPalette>

// A full dark palette, as a dark desktop theme gives with the Fusion style:
// what the window must look right in without a colour of its own.
QPalette DarkPalette();
