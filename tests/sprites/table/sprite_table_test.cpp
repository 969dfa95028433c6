/*
 * Checks that sprite slots and their names stay in step while slots are loaded, created, deleted
 * and freed. Tests fill the table from a built game image or with Sprite_CreateEmpty, then look
 * names up by index and indices up by name. An empty slot still counts towards Sprites.count, so
 * new sprites go after it. The fixture empties the table after each test.
 */
#include "sprites/table/sprite_test_support.h"

#include "core/collections/hash.h"

using datafile::Sprite;

TEST_F(SpriteTest, NamesAnswerForFilledSlotsOnly)
{
    // The nullopt leaves slot 1 empty: Sprites.count is 3 slots, Sprite_Count 2 sprites.
    Load(datafile::WriteDataFile(GameWith({Sprite{.name = "spr_a"}, std::nullopt, Sprite{.name = "spr_c"}})));
    EXPECT_EQ(Sprites.count, 3);
    EXPECT_EQ(Sprite_Count(), 2);
    EXPECT_STREQ(Sprite_GetName(-1), "<undefined>");
    EXPECT_STREQ(Sprite_GetName(1), "<undefined>");
    EXPECT_STREQ(Sprite_GetName(3), "<undefined>");
    EXPECT_FALSE(Sprite_IndexValid(1));
    EXPECT_EQ(Sprite_Find("spr_c"), 2);
    EXPECT_EQ(Sprite_Find("spr_b"), -1);
    EXPECT_EQ(Sprite_CreateEmpty(), 3);
    EXPECT_STREQ(Sprite_GetName(3), "__newsprite3");
    EXPECT_EQ(Sprite_Find("__newsprite3"), 3);
    // Compares pointers, not text: the sprite and the table share one name string.
    EXPECT_EQ(Sprite_GetByIndex(3)->name, Sprites.names[3]);
}

TEST_F(SpriteTest, DeleteKeepsTheCountAndForgetsTheName)
{
    for (int i = 0; i < 5; ++i) Sprite_CreateEmpty();
    EXPECT_TRUE(Sprite_Delete(3));
    EXPECT_EQ(Sprites.count, 5);
    EXPECT_FALSE(Sprite_IndexValid(3));
    EXPECT_EQ(Sprite_Find("__newsprite3"), -1);
    EXPECT_FALSE(Sprite_Delete(3));
    // The new sprite gets 5, not the freed slot 3.
    EXPECT_EQ(Sprite_CreateEmpty(), 5);
}

TEST_F(SpriteTest, NamesSharingAHashAreTellApartByTheirText)
{
    // Without this collision in the low 31 bits the test would prove nothing about comparing text.
    ASSERT_EQ(String_Hash("spr_64232") & 0x7FFFFFFF, String_Hash("spr_73307") & 0x7FFFFFFF);
    Load(datafile::WriteDataFile(GameWith({Sprite{.name = "spr_64232"}, Sprite{.name = "spr_73307"}, Sprite{.name = "spr_64232"}})));
    EXPECT_EQ(Sprite_Find("spr_64232"), 0);
    EXPECT_EQ(Sprite_Find("spr_73307"), 1);
    EXPECT_TRUE(Sprite_Delete(1));
    EXPECT_EQ(Sprite_Find("spr_64232"), 0);
    EXPECT_EQ(Sprite_Find("spr_73307"), -1);
    EXPECT_TRUE(Sprite_Delete(2));  // the second slot of a name leaves the first its entry
    EXPECT_EQ(Sprite_Find("spr_64232"), 0);
}

TEST_F(SpriteTest, FreeAllEmptiesTheTableAndTheNameMap)
{
    Load(datafile::WriteDataFile(GameWith({Sprite{.name = "spr_a"}})));
    Sprite_FreeAll();
    EXPECT_EQ(Sprites.count, 0);
    EXPECT_EQ(Sprite_Find("spr_a"), -1);
    EXPECT_EQ(Sprite_CreateEmpty(), 0);
    EXPECT_EQ(Sprite_Find("__newsprite0"), 0);
}
