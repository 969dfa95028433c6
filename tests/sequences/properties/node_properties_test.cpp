// The script properties of evaluation nodes: values by the node's track type, colour and matrix
// writes with the marks they leave for the next evaluation.
#include "sequences/model/eval_node.h"

#include "property_test_support.h"

#include <string>
#include <vector>

namespace {

// Reads and writes evaluation nodes through their script accessors and compares the results with
// the node's own fields. Each test makes a node over a track of a chosen type, because the type
// decides which values the node has. Besides the value, the tests look at the bits a write sets in
// parametersSet or flags, and at writes that are refused with a message.
class NodeProperties : public SequencePropertyTest {
protected:
    TrackEvalNode* Node(int32_t trackType)
    {
        auto* node = new TrackEvalNode;
        node->track = Track_Create(trackType);
        // Hangs the node on the global object so that a collection cannot take it; the table slot
        // in the name keeps several nodes from replacing one another.
        KWObjectBase::AddObjectMember(globalObject, ("node" + std::to_string(node->tableSlot)).c_str(), node, 7);
        return node;
    }

    static std::vector<double> Numbers(const RValue& value)
    {
        std::vector<double> numbers;
        // Takes the number of each element without checking its kind, so it suits arrays of
        // numbers only.
        for (int32_t i = 0; i < value.array->length; ++i) numbers.push_back(value.array->elements[i].real);
        return numbers;
    }
};

TEST_F(NodeProperties, ElementValuesDependOnTheTrackType)
{
    TrackEvalNode* graphic = Node(TrackType_Graphic);
    graphic->spriteIndex = 7;
    EXPECT_EQ(Read(graphic, "instanceID").real, -4);
    EXPECT_EQ(Read(graphic, "spriteIndex").real, 7);
    EXPECT_EQ(Read(graphic, "sequence").real, -1);
    EXPECT_EQ(Read(graphic, "track").object, graphic->track);
    EXPECT_EQ(Read(graphic, "parent").real, -1);
    // With no active tracks the result is an empty array, not the -1 that the absent sequence and
    // parent give.
    EXPECT_EQ(Numbers(Read(graphic, "activeTracks")), std::vector<double>{});

    TrackEvalNode* real = Node(TrackType_Real);
    // The write is ignored without a message; only the value and the marks below show that nothing
    // was stored.
    EXPECT_EQ(Write(real, "frameSizeX", RValue_Real(3)), "");
    EXPECT_EQ(Read(real, "frameSizeX").real, -1) << "a real track's node takes no text values";
    EXPECT_EQ(real->parametersSet, 0u);
    TrackEvalNode* text = Node(TrackType_Text);
    Write(text, "frameSizeX", RValue_Real(3));
    EXPECT_EQ(Read(text, "frameSizeX").real, 3);
    // Bit 20 matches the subType that a track named "frame_size" gets.
    EXPECT_EQ(text->parametersSet, 1u << 20);
}

TEST_F(NodeProperties, ColourWritesByArrayNumberAndIndex)
{
    TrackEvalNode* node = Node(TrackType_Graphic);
    RefDynamicArrayOfRValue* multiply = NewArray(4);
    const double components[] = {0.5, 1, 0, 0};
    for (int32_t i = 0; i < 4; ++i) multiply->elements[i] = RValue_Real(components[i]);
    // Written under one spelling and read under the other, so both must reach the same value.
    EXPECT_EQ(Write(node, "colormultiply", ArrayValue(multiply)), "");
    EXPECT_EQ(Numbers(Read(node, "colourmultiply")), (std::vector<double>{0.5, 1, 0, 0}));
    EXPECT_EQ(node->parametersSet, 1u << 10);

    // A single number is unpacked into alpha, red, green and blue: 0xFF, 0xFF, 0 and 0 become 1,
    // 1, 0, 0.
    Write(node, "coloradd", RValue_Real(double(0xFFFF0000u)));
    EXPECT_EQ(Numbers(Read(node, "coloradd")), (std::vector<double>{1, 1, 0, 0})) << "red from bits 16-23";
    // Clears the mark of the whole-colour write, so the next check sees only what the single
    // component does.
    node->parametersSet = 0;
    Write(node, "colouradd", RValue_Real(0.25), 2);
    EXPECT_EQ(Read(node, "coloradd", 2).real, 0.25);
    EXPECT_EQ(node->parametersSet, 0u) << "one component leaves no mark";
    const std::pair<const char*, std::string> refusals[] = {
        {"colormultiply", Write(node, "colormultiply", Objects({node}))},
        {"coloradd", Write(node, "coloradd", RValue_Real(1), 4)},
    };
    EXPECT_NE(refusals[0].second.find("Invalid array passed to colorMultiply property"), std::string::npos);
    EXPECT_NE(refusals[1].second.find("Trying to access index 4 from an array with 4 elements"), std::string::npos);
}

TEST_F(NodeProperties, MatrixWritesMarkTheTransform)
{
    TrackEvalNode* node = Node(TrackType_Graphic);
    Write(node, "posx", RValue_Real(10));
    // The identity matrix with the x position in element 12.
    const std::vector<double> expected = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1};
    EXPECT_EQ(Numbers(Read(node, "matrix")), expected);
    EXPECT_EQ(node->parametersSet, 0u);
    Write(node, "matrix", RValue_Real(5), 12);
    EXPECT_EQ(Read(node, "matrix", 12).real, 5);
    // These are bits 8, 14 and 15. One element written through "matrix" sets them all, while
    // "posx" above set none.
    EXPECT_EQ(node->parametersSet, 0xC100u);
    EXPECT_NE(Write(node, "matrix", RValue_Real(5), 16).find("Trying to access index 16 from an array with 16 elements"),
        std::string::npos);
    // -1 counts as a real index and is refused; leaving the index out is ArrayIndex_None.
    EXPECT_NE(ErrorsOf([&] { Read(node, "matrix", -1); }).find("trying to access index -1 from an array with 16 elements"),
        std::string::npos);
    EXPECT_NE(Write(node, "matrix", Objects({node})).find("Invalid array passed to matrix property"), std::string::npos);
    Write(node, "xorigin", RValue_Real(2));
    Write(node, "imagespeed", RValue_Real(0.5));
    EXPECT_EQ(node->flags, EvalNodeFlag_OriginX | EvalNodeFlag_ImageSpeed);
    // The 8 is 10 - 2, from "posx", and not 5 - 2: the origin write works the element out anew and
    // replaces the 5 written into the matrix.
    EXPECT_EQ(node->localMatrix.m[12], 8) << "the origin moves the node back";
}

}  // namespace
