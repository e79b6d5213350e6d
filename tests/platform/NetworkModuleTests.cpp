#include "platform/NetworkModule.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

bool networkLibraryMapped() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6Network");
}

} // namespace

TEST(NetworkModule, TheNetworkLibraryComesInOnlyWithTheModule) {
    EXPECT_FALSE(networkLibraryMapped());
    const NetworkModule::Functions* module = NetworkModule::functions();
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->version, NetworkModule::kVersion);
    EXPECT_TRUE(networkLibraryMapped());
    // Loaded once.
    EXPECT_EQ(NetworkModule::functions(), module);
}
