#pragma once

#include "ScratchDir.h"

// Shared set-up of the dungeon module's tests: the classes registered, the project's
// content as the content root, a scratch folder for content that must not ship (bad
// files), and the object log captured.

#include "Core/CoreTypes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

// The project's Content folder.
FString ProjectContentDir();

// Registers the module's classes once and points the content loader at the project's
// content for the test; restores the default root afterwards.
class FDungeonTestBase : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
};


