// Builds and drops large graphs of structs, arrays, methods and weak references, with cycles,
// across many incremental collection steps with the collector thread on. A model of the graph
// says which objects scripts can reach; every reachable object must survive with its contents,
// and after a full collection and hand-off every unreachable one must be gone.
#include "core/gc/collector_test_support.h"

#include "core/methods/method_call.h"
#include "core/text/shared_text.h"

#include <random>
#include <string>
#include <vector>

namespace {

// Keeps a model of the object graph beside the real one and compares the two. MakeNode, Link and
// PointWeakRef change the runner's objects and the matching Node together, and Reachable and Kept
// work out from the nodes alone what has to survive. The test alternates random changes with
// collection steps, checks reachable nodes after each round and compares both directions after a
// full collection. Nodes are marked dead but stay in the vector, so an index identifies one node
// for the whole run and doubles as the content its object must hold.
enum class NodeKind { Struct, Array, Method, WeakRef };

// Edge slots are 0 to 2; arrays get a fourth element, index 3, for their node number.
constexpr int32_t kEdgesPerNode = 3;

// The object pointer is not cleared when the collector frees the object, so it may be followed
// only while the model says the node is reachable or kept. Otherwise ask watch.
struct Node {
    NodeKind kind;
    KWObjectBase* object;
    CWeakRef* watch;  // rooted; its target clears when the object is freed
    int32_t edges[kEdgesPerNode];  // strong links to other nodes, -1 for none
    int32_t weakTarget;  // a weak-reference node's target, -1 for none
    // Set only by VerifyAfterFullCollection, so an object freed by an incremental step still reads
    // false here until the next full check.
    bool dead;  // the collector freed it
};

void NoOp(RValue&, KWObjectBase*, KWObjectBase*, int32_t, RValue*) {}

class GraphStress : public CollectorTest {
protected:
    // The roots become nodes 0 to 7. They are structs because a struct can use every edge slot,
    // while a method has one and a weak reference none.
    void SetUp() override
    {
        CollectorTest::SetUp();
        GcStartThread();
        GcSetTargetFrameTime(0);
        for (int32_t i = 0; i < kRoots; ++i) {
            int32_t node = MakeNode(NodeKind::Struct);
            GcAddRoot(nodes[node].object);
            roots.push_back(node);
        }
    }

    static std::string NameOf(int32_t node) { return "node " + std::to_string(node); }

    // Creates the object with its node number stored inside, adds a rooted weak reference that
    // observes it without keeping it alive, and returns the index. The new node has no incoming
    // edge, so it counts as garbage until Link attaches it.
    int32_t MakeNode(NodeKind kind)
    {
        const int32_t index = static_cast<int32_t>(nodes.size());
        KWObjectBase* object = nullptr;
        switch (kind) {
        case NodeKind::Struct: object = NewStruct(); break;
        case NodeKind::Array: object = NewArray(kEdgesPerNode + 1); break;
        case NodeKind::Method: {
            CScriptRef* method = new CScriptRef();
            method->nativeFunction = NoOp;
            method->objectFlags |= ObjectFlag_Extensible;
            object = method;
            break;
        }
        case NodeKind::WeakRef: object = new CWeakRef(); break;
        }
        if (kind == NodeKind::Array) {
            // Index 3 lies beyond the edge slots, so Link never overwrites the number.
            SetElement(static_cast<RefDynamicArrayOfRValue*>(object), kEdgesPerNode, RValue_Real(index));
        } else {
            KWObjectBase::AddRealMember(object, "id", index, 7);
            KWObjectBase::AddStringMember(object, "name", NameOf(index).c_str(), 7);
        }
        CWeakRef* watch = NewWeakRef(object);
        GcAddRoot(watch);
        nodes.push_back(Node{kind, object, watch, {-1, -1, -1}, -1, false});
        return index;
    }

    // Stores `target` (or nothing, for -1) as edge `slot` of `owner` the way script code would.
    void Link(int32_t owner, int32_t slot, int32_t target)
    {
        Node& from = nodes[owner];
        RValue value = target < 0 ? Undefined() : ValueOf(target);
        switch (from.kind) {
        case NodeKind::Struct: {
            const std::string name = "edge" + std::to_string(slot);
            SetMember(from.object, name.c_str(), value);
            break;
        }
        case NodeKind::Array: SetElement(static_cast<RefDynamicArrayOfRValue*>(from.object), slot, value); break;
        case NodeKind::Method: {
            // A method's only strong link is boundSelf, used as slot 0. Returning here leaves the
            // model's edge untouched too, so both sides still agree.
            if (slot != 0) return;
            CScriptRef* method = static_cast<CScriptRef*>(from.object);
            GcOwnerScope scope(method);
            RValueAssign(&method->boundSelf, &value);
            break;
        }
        // Weak references hold no strong edges. A fresh node meant for such an owner stays
        // unattached and becomes garbage at once.
        case NodeKind::WeakRef: return;
        }
        from.edges[slot] = target;
    }

    RValue ValueOf(int32_t node) const
    {
        KWObjectBase* object = nodes[node].object;
        if (nodes[node].kind == NodeKind::Array) return ArrayValue(static_cast<RefDynamicArrayOfRValue*>(object));
        return ObjectValue(object);
    }

    // Sets the target and enters the reference in the target's list, as NewWeakRef does, and
    // records it in the model.
    void PointWeakRef(int32_t weakNode, int32_t target)
    {
        CWeakRef* weakRef = static_cast<CWeakRef*>(nodes[weakNode].object);
        weakRef->SetTarget(nodes[target].object);
        nodes[target].object->AddWeakRef(weakRef);
        nodes[weakNode].weakTarget = target;
    }

    // Walks the strong edges from the roots with an explicit stack. A node may be pushed several
    // times, but the seen check expands it once, which also ends cycles. Weak targets are not
    // followed.
    std::vector<bool> Reachable() const
    {
        std::vector<bool> seen(nodes.size(), false);
        std::vector<int32_t> stack(roots.begin(), roots.end());
        while (!stack.empty()) {
            const int32_t node = stack.back();
            stack.pop_back();
            if (seen[node]) continue;
            seen[node] = true;
            for (int32_t edge : nodes[node].edges)
                if (edge >= 0) stack.push_back(edge);
        }
        return seen;
    }

    // What the collector keeps: the reachable nodes, and every weak reference whose target it
    // keeps (a weak reference is marked with its target, so it never dies first).
    std::vector<bool> Kept() const
    {
        std::vector<bool> kept = Reachable();
        // Repeats until a pass adds nothing, because a weak reference may point to another weak
        // reference that is itself kept only through its target.
        for (bool grew = true; grew;) {
            grew = false;
            for (size_t i = 0; i < nodes.size(); ++i) {
                const Node& n = nodes[i];
                if (kept[i] || n.kind != NodeKind::WeakRef || n.weakTarget < 0 || !kept[n.weakTarget]) continue;
                kept[i] = true;
                grew = true;
            }
        }
        return kept;
    }

    // The list must not be empty, or size() - 1 would wrap around. It always contains the roots.
    int32_t RandomReachable(const std::vector<int32_t>& live)
    {
        return live[std::uniform_int_distribution<size_t>(0, live.size() - 1)(random)];
    }

    // One round of script-like work: new nodes hung on reachable ones, new links (cycles among
    // them), and dropped links.
    void Mutate()
    {
        // The candidates are fixed for the round. A node cut off by an earlier step may still be
        // picked and linked back in, and nodes made in this round become candidates in the next.
        const std::vector<bool> reachable = Reachable();
        std::vector<int32_t> live;
        for (size_t i = 0; i < nodes.size(); ++i)
            if (reachable[i]) live.push_back(static_cast<int32_t>(i));
        std::uniform_int_distribution<int32_t> percent(0, 99);
        std::uniform_int_distribution<int32_t> slot(0, kEdgesPerNode - 1);
        for (int32_t i = 0; i < 80; ++i) {
            const int32_t owner = RandomReachable(live);
            const int32_t roll = percent(random);
            // Of 100 rolls, 45 make a node, 30 link existing ones and 25 clear a slot. With 80
            // steps that is about 36 new nodes a round, or some 10,800 in 300 rounds.
            if (roll < 45) {
                const NodeKind kind = static_cast<NodeKind>(percent(random) % 4);
                const int32_t fresh = MakeNode(kind);
                if (kind == NodeKind::WeakRef) PointWeakRef(fresh, RandomReachable(live));
                Link(owner, slot(random), fresh);
            } else if (roll < 75) {
                Link(owner, slot(random), RandomReachable(live));
            } else {
                Link(owner, slot(random), -1);
            }
        }
    }

    void ExpectIntact(int32_t node, const std::vector<bool>& kept)
    {
        const Node& n = nodes[node];
        ASSERT_FALSE(n.dead) << "node " << node << " was freed while reachable";
        // Checked before the object is touched: a freed object has cleared this target, and the
        // assertion leaves before the stale pointer is followed.
        ASSERT_EQ(n.watch->target, n.object) << "node " << node << " was freed while reachable";
        if (n.kind == NodeKind::Array) {
            auto* array = static_cast<RefDynamicArrayOfRValue*>(n.object);
            ASSERT_EQ(array->length, kEdgesPerNode + 1);
            EXPECT_EQ(array->elements[kEdgesPerNode].real, node);
        } else {
            EXPECT_EQ(Member(n.object, "id")->real, node);
            EXPECT_STREQ(Member(n.object, "name")->text->text, NameOf(node).c_str());
        }
        for (int32_t slot = 0; slot < kEdgesPerNode; ++slot) {
            const int32_t edge = n.edges[slot];
            if (edge < 0) continue;
            RValue* held = nullptr;
            if (n.kind == NodeKind::Struct) held = Member(n.object, ("edge" + std::to_string(slot)).c_str());
            if (n.kind == NodeKind::Array) held = &static_cast<RefDynamicArrayOfRValue*>(n.object)->elements[slot];
            if (n.kind == NodeKind::Method) held = &static_cast<CScriptRef*>(n.object)->boundSelf;
            // Weak-reference nodes never record an edge, so a null here would mean that the model
            // and the objects have drifted apart.
            ASSERT_NE(held, nullptr);
            EXPECT_EQ(held->object, nodes[edge].object);
        }
        if (n.kind == NodeKind::WeakRef && n.weakTarget >= 0 && kept[n.weakTarget]) {
            RValue ref = ReadRef(static_cast<CWeakRef*>(n.object));
            EXPECT_EQ(ref.object, nodes[n.weakTarget].object);
        }
    }

    // After a full collection and the hand-off: kept means alive, anything else means freed.
    void VerifyAfterFullCollection()
    {
        GC_CollectAll();
        const std::vector<bool> kept = Kept();
        for (size_t i = 0; i < nodes.size(); ++i) {
            Node& n = nodes[i];
            // The watch of a dead node has lost its root and may be gone as well, so neither
            // pointer may be used again.
            if (n.dead) continue;
            if (kept[i]) {
                ExpectIntact(static_cast<int32_t>(i), kept);
                continue;
            }
            // Asks the watch, since the object itself should already be freed.
            RValue ref = ReadRef(n.watch);
            ASSERT_EQ(RValueKind(&ref), ValueKind_Undefined) << "node " << i << " is unreachable but alive";
            n.dead = true;
            GcRemoveRoot(n.watch);
        }
        // A second pass, because it needs the dead marks of all nodes. It concerns weak references
        // that are strongly reachable themselves and so survive a target that died.
        for (size_t i = 0; i < nodes.size(); ++i) {
            Node& n = nodes[i];
            if (n.kind != NodeKind::WeakRef || n.dead || n.weakTarget < 0 || !nodes[n.weakTarget].dead) continue;
            RValue ref = ReadRef(static_cast<CWeakRef*>(n.object));
            EXPECT_EQ(RValueKind(&ref), ValueKind_Undefined) << "a weak reference outlived its target";
        }
    }

    static constexpr int32_t kRoots = 8;
    std::vector<Node> nodes;
    std::vector<int32_t> roots;
    // The fixed seed repeats the same sequence of choices, so a failing round can be reproduced.
    std::mt19937 random{20240611};
};

TEST_F(GraphStress, ReachableObjectsSurviveIncrementalStepsAndUnreachableOnesAreFreed)
{
    for (int32_t round = 0; round < 300; ++round) {
        Mutate();
        for (int32_t step = 0; step < 4; ++step) GC_Collect(-1);
        if (round % 50 == 49) GcRequestCollect();
        const std::vector<bool> reachable = Reachable();
        for (size_t i = 0; i < nodes.size(); ++i) {
            // Unreachable nodes are skipped, as incremental steps may not have freed them yet.
            if (!reachable[i]) continue;
            ASSERT_EQ(nodes[i].watch->target, nodes[i].object) << "round " << round << " node " << i;
        }
        if (round % 25 == 24) {
            VerifyAfterFullCollection();
            // A failed ASSERT inside a helper returns only from that helper, so the test has to
            // stop itself.
            if (HasFatalFailure()) return;
        }
        // After rounds 99, 199 and 299 the roots drop all their edges, which turns nearly the
        // whole graph, cycles included, into garbage. This follows the full check of the same
        // round, so the last cut is verified after the loop.
        if (round % 100 == 99) {
            for (int32_t root : roots)
                for (int32_t slot = 0; slot < kEdgesPerNode; ++slot) Link(root, slot, -1);
        }
    }
    VerifyAfterFullCollection();
    int32_t freed = 0;
    for (const Node& n : nodes) freed += n.dead;
    // Guards against a run that passes because little was built or freed; the expected total is
    // about 10,800 nodes.
    EXPECT_GT(nodes.size(), 10000u);
    EXPECT_GT(freed, 5000) << "the graph was built and dropped many times over";
}

}  // namespace
