/*
 * Builds the object table from objects.txt in two passes. ReadObjectSource opens a slot at each
 * "object" line and hands the lines below it to ReadObjectLine; parents and collision partners may
 * name objects that come later, so they are put aside as PendingName entries. ResolveNames fills
 * them in once all objects are known and checks the parent chains. Sprites must be read before, as
 * they are looked up at once.
 */
#include "gamedata/object_source.h"

#include "gamedata/code_list.h"

#include <map>

namespace gamedata {

namespace {

// An event of a source line whose collision partner or parent is named, resolved once every
// object is known.
struct PendingName {
    // Points into the caller's lines, which stay unchanged throughout; object and event are
    // indices because their vectors still grow.
    const SourceLine* line;
    int32_t object;
    size_t event;  // the event index, or SIZE_MAX for the parent
};

int32_t EventType(const SourceLine& line, const std::string& name)
{
    static const std::map<std::string, int32_t> types = {
        {"Create", 0}, {"Destroy", 1}, {"Alarm", 2},    {"Step", 3},       {"Collision", 4},
        {"Other", 7},  {"Draw", 8},    {"CleanUp", 12}, {"PreCreate", 14},
    };
    const auto found = types.find(name);
    if (found == types.end()) line.Fail("unknown event \"" + name + "\"");
    return found->second;
}

// Functions are found by name in the code list, so an event whose function is absent there fails
// the build. The code index and the name go to the same position in their two lists.
void BindFunction(const SourceLine& line, ObjectSource& source, const std::string& function, size_t event)
{
    const std::optional<uint32_t> index = CodeIndex(function);
    if (!index) line.Fail("function " + function + " is not in the code list");
    source.object.events[event].codeIndex = *index;
    source.eventFunctions[event] = function;
}

// "Step_1", "Create" (subtype 0) or "Collision <object>" (subtype resolved later).
void AddEvent(const SourceLine& line, ObjectSource& source, int32_t index, std::vector<PendingName>& pending)
{
    const std::string& word = line.words[1];
    const size_t split = word.find('_');
    const std::string name = word.substr(0, split);
    datafile::ObjectEvent event{EventType(line, name), 0, 0};
    // Both lists grow together, so one index serves both; the zeros wait for the subtype and
    // BindFunction.
    source.object.events.push_back(event);
    source.eventFunctions.emplace_back();
    if (event.type == 4) {
        line.ExpectWords(3);
        pending.push_back({&line, index, source.object.events.size() - 1});
        return;
    }
    line.ExpectWords(2);
    // "Step_1" gives type 3, subtype 1 and a function name ending in "_Step_1"; "Create" has no
    // underscore, keeps subtype 0 and ends in "_Create_0".
    if (split != std::string::npos) source.object.events.back().subtype = ParseInt(line, word.substr(split + 1));
    const std::string function =
        "vsl_Object_" + source.object.name + "_" + name + "_" + std::to_string(source.object.events.back().subtype);
    BindFunction(line, source, function, source.object.events.size() - 1);
}

void ReadObjectLine(const SourceLine& line, const GameSources& sources, ObjectSource& source, int32_t index,
                    std::vector<PendingName>& pending)
{
    const std::string& key = line.words[0];
    if (key == "parent") {
        line.ExpectWords(2);
        pending.push_back({&line, index, SIZE_MAX});
    } else if (key == "depth") {
        line.ExpectWords(2);
        source.object.depth = line.Int(1);
    } else if (key == "sprite" || key == "mask") {
        line.ExpectWords(2);
        const std::optional<int32_t> sprite = FindSprite(sources, line.words[1]);
        if (!sprite) line.Fail("no sprite is named " + line.words[1]);
        (key == "sprite" ? source.object.sprite : source.object.mask) = *sprite;
    } else if (key == "invisible") {
        line.ExpectWords(1);
        source.object.visible = false;
    } else if (key == "persistent") {
        line.ExpectWords(1);
        source.object.persistent = true;
    } else if (key == "event") {
        if (line.words.size() < 2) line.Fail("\"event\" lacks the event");
        AddEvent(line, source, index, pending);
    } else {
        line.Fail("unknown object setting \"" + key + "\"");
    }
}

// Every walk up the parents must end, or the runner's walks over an object's descendants would not.
void ExpectNoParentLoop(const SourceLine& line, const GameSources& sources, int32_t object)
{
    int32_t at = sources.objects[object]->object.parent;
    for (size_t steps = 0; at >= 0; ++steps) {
        // Coming back to the object is a loop through it; the step count catches a loop further
        // up. With 3 slots and first -> second -> third -> second, the first never returns, but
        // the walk fails at step 3.
        if (at == object || steps == sources.objects.size()) {
            line.Fail("the parents of " + sources.objects[object]->object.name + " loop");
        }
        at = sources.objects[at]->object.parent;
    }
}

void ResolveNames(const std::vector<PendingName>& pending, GameSources& sources)
{
    for (const PendingName& name : pending) {
        // The name is the last word both in "parent <object>" and in "event Collision <object>";
        // the word counts were checked when the line was read.
        const std::string& other = name.line->words.back();
        const std::optional<int32_t> found = FindObject(sources, other);
        if (!found) name.line->Fail("no object is named " + other);
        ObjectSource& source = *sources.objects[name.object];
        if (name.event == SIZE_MAX) {
            source.object.parent = *found;
            continue;
        }
        source.object.events[name.event].subtype = *found;
        BindFunction(*name.line, source, "vsl_Object_" + source.object.name + "_Collision_" + other, name.event);
    }
    // A separate pass, since a chain can be followed to its end only when all parents are set.
    for (const PendingName& name : pending) {
        if (name.event == SIZE_MAX) ExpectNoParentLoop(*name.line, sources, name.object);
    }
}

}  // namespace

void ReadObjectSource(const std::vector<SourceLine>& lines, GameSources& sources)
{
    std::vector<PendingName> pending;
    int32_t current = -1;
    for (const SourceLine& line : lines) {
        if (line.words[0] != "object") {
            if (current < 0) line.Fail("\"" + line.words[0] + "\" outside an object");
            ReadObjectLine(line, sources, *sources.objects[current], current, pending);
            continue;
        }
        line.ExpectWords(3);
        current = line.Int(1);
        // The limit also bounds the resize below; slots skipped over stay empty.
        if (current < 0 || current > 10000) line.Fail("object index " + line.words[1] + " is out of range");
        // FindObject returns the first match, so a repeated name would leave one object out of
        // reach. The check runs before this object gets its name, so it cannot match itself.
        if (FindObject(sources, line.words[2])) line.Fail("a second object is named " + line.words[2]);
        if (sources.objects.size() <= static_cast<size_t>(current)) sources.objects.resize(current + 1);
        if (sources.objects[current]) line.Fail("object index " + line.words[1] + " is taken");
        sources.objects[current] = ObjectSource{};
        sources.objects[current]->object.name = line.words[2];
    }
    ResolveNames(pending, sources);
}

}  // namespace gamedata
