// The test framework's headers over the widget ones, for every test program.
#pragma once

#include "PrecompiledWidgets.h"

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
