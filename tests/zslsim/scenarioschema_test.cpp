// The scenario format's schema (scenarios/scenario.schema.json) and the parser know the same keys: each
// closed object of the parser's key table is a closed object of the schema at the same place with the
// same properties, the schema has no closed object the table lacks, the enumerations agree, and the
// parser refuses an unknown key at every place the table names.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "scenario/scenariokeys.h"
#include "scenario/scenarioparse.h"

#ifndef TBM_SCENARIO_SCHEMA
#error "the build passes the schema's path as TBM_SCENARIO_SCHEMA"
#endif

namespace zslsim
{
namespace scenariojson
{
/// A table entry in a test's output: its first place, not its bytes.
void PrintTo(const ObjectKeys& object, std::ostream* out)
{
    *out << "the object at \"" << object.places.front() << "\"";
}
} // namespace scenariojson
} // namespace zslsim

namespace
{
using Json = nlohmann::json;
using zslsim::scenariojson::AllObjectKeys;
using zslsim::scenariojson::ObjectKeys;
using zslsim::scenariojson::ObjectKind;

// Parsing runs with exceptions off, so a file that is absent or malformed yields a discarded value
// instead of a throw. The first test below checks for that.
Json LoadSchema()
{
    std::ifstream file(TBM_SCENARIO_SCHEMA);
    return Json::parse(file, nullptr, false);
}

const Json& Schema()
{
    // Loaded once and kept for the whole run. SchemaAt and CollectClosed hand out pointers into
    // this one document, and the tests compare those pointers as identities, so it must not be
    // copied or reloaded.
    static const Json kSchema = LoadSchema();
    return kSchema;
}

/// A place's tokens: "/steps/*[do=select]/expect" gives "steps", "*", "[do=select]", "expect".
std::vector<std::string> Tokens(const std::string& place)
{
    std::vector<std::string> tokens;
    std::stringstream        stream(place);
    std::string              token;
    // An empty place has no text to read, so the loop below never runs and the result is no
    // tokens, which stands for the document's root.
    std::getline(stream, token, '/'); // before the first '/': nothing
    while (std::getline(stream, token, '/'))
    {
        // "*[do=select]" has the marker at index 1 and splits into "*" and "[do=select]". Without
        // a marker, npos makes the first substr take the whole token.
        size_t kind = token.find("[do=");
        tokens.push_back(token.substr(0, kind));
        if (kind != std::string::npos)
        {
            tokens.push_back(token.substr(kind));
        }
    }
    return tokens;
}

/// `node` with its $ref followed (within the schema document); null when a reference leads nowhere.
const Json* Resolve(const Json* node)
{
    // The hop limit ends the walk when references form a ring, which would otherwise never finish.
    for (int hops = 0; node != nullptr && node->is_object() && node->contains("$ref") && hops < 16; hops++)
    {
        std::string ref = node->at("$ref").get<std::string>();
        if (ref.rfind("#", 0) != 0)
        {
            return nullptr;
        }
        // "#/a/b" becomes the pointer "/a/b", and a lone "#" becomes the empty pointer, the whole
        // schema. The contains check comes first because at() throws on a path that does not
        // exist.
        Json::json_pointer pointer(ref.substr(1));
        node = Schema().contains(pointer) ? &Schema().at(pointer) : nullptr;
    }
    return node;
}

// Looks up `key` inside the object under `keyword`, giving null at the first missing link, a null
// `node` included. It follows no $ref on either side: the caller passes a resolved node and
// resolves the result if it needs to.
const Json* Member(const Json* node, const char* keyword, const std::string& key)
{
    if (node == nullptr || !node->contains(keyword) || !node->at(keyword).contains(key))
    {
        return nullptr;
    }
    return &node->at(keyword).at(key);
}

/// The `then` of the step schema's branch whose `if` takes "do": `kind`.
const Json* StepBranch(const Json* node, const std::string& kind)
{
    if (node == nullptr || !node->contains("allOf"))
    {
        return nullptr;
    }
    for (const Json& branch : node->at("allOf"))
    {
        // The kind is read from the branch's condition, not from its position, so the order of the
        // branches in allOf does not matter.
        Json::json_pointer doConst("/if/properties/do/const");
        if (branch.contains(doConst) && branch.at(doConst) == kind && branch.contains("then"))
        {
            return &branch.at("then");
        }
    }
    return nullptr;
}

/// The schema of the object at `place` of a scenario file; null when the schema does not lead there.
const Json* SchemaAt(const std::string& place)
{
    const Json* node = &Schema();
    for (const std::string& token : Tokens(place))
    {
        // Resolved before every step, because "properties", "items" and "allOf" stand in the
        // referenced definition, not beside the $ref. Once a step yields null, the remaining
        // tokens keep it null.
        node = Resolve(node);
        if (token == "*")
        {
            node = (node != nullptr && node->contains("items")) ? &node->at("items") : nullptr;
        }
        else if (token.rfind("[do=", 0) == 0)
        {
            // Strips the "[do=" in front and the "]" behind: "[do=select]" has 11 characters, so 6
            // are taken from index 4, giving "select".
            node = StepBranch(node, token.substr(4, token.size() - 5));
        }
        else
        {
            node = Member(node, "properties", token);
        }
    }
    // The last node may be a $ref too. Following it means that two places sharing a definition
    // return the same pointer, which the count of closed objects relies on.
    return Resolve(node);
}

// A node without "properties" gives the empty set, which equals the key set of a table entry that
// allows no keys.
std::set<std::string> PropertyNames(const Json& node)
{
    std::set<std::string> names;
    if (node.contains("properties"))
    {
        for (auto it = node.at("properties").begin(); it != node.at("properties").end(); ++it)
        {
            names.insert(it.key());
        }
    }
    return names;
}

/// Every schema object that refuses unknown keys, wherever it stands in the document.
void CollectClosed(const Json& node, std::set<const Json*>& closed)
{
    if (node.is_object() && node.contains("additionalProperties") && node.at("additionalProperties") == false)
    {
        closed.insert(&node);
    }
    // Iterating over a plain number, string or boolean in this library yields the value itself, so
    // without this check the recursion would not end. A $ref is visited as a string and not
    // followed, so shared definitions are met once, where they stand.
    if (node.is_structured())
    {
        for (const Json& child : node)
        {
            CollectClosed(child, closed);
        }
    }
}

/// "/steps/*[do=select]/expect" reads "StepsSelectExpect" in the test's name.
std::string NameOf(const ObjectKeys& object)
{
    std::string place = object.places.front();
    std::string name  = place.empty() ? "TopLevel" : "";
    bool        upper = true;
    for (size_t i = 0; i < place.size(); i++)
    {
        // Skips the three characters of "do=", two here and one by the loop. `upper` is still set
        // from the "[" before them, so the kind's own first letter becomes the capital.
        if (place.compare(i, 3, "do=") == 0)
        {
            i += 2;
            continue;
        }
        char c = place[i];
        // Test names may not hold slashes, stars or brackets, so these are dropped and only mark
        // the start of a new word. The cast keeps a negative char out of isalnum, where it would
        // be undefined.
        if (!std::isalnum(static_cast<unsigned char>(c)))
        {
            upper = true;
            continue;
        }
        name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        upper = false;
    }
    return name;
}

TEST(ScenarioSchemaTest, IsADraft202012SchemaWithAnIdAndATitle)
{
    // Must stop the test here: value() throws when called on a discarded document.
    ASSERT_FALSE(Schema().is_discarded()) << TBM_SCENARIO_SCHEMA << " is not JSON";
    EXPECT_EQ(Schema().value("$schema", ""), "https://json-schema.org/draft/2020-12/schema");
    EXPECT_FALSE(Schema().value("$id", "").empty());
    EXPECT_FALSE(Schema().value("title", "").empty());
}

// Entry i must have kind i, with NoExpect as the last enumerator. A kind added after NoExpect
// needs the size check changed with it. Each entry also needs a place, since PrintTo and NameOf
// take the first one.
TEST(ScenarioSchemaTest, KeyTableIsInTheOrderOfTheKinds)
{
    const std::vector<ObjectKeys>& objects = AllObjectKeys();
    ASSERT_EQ(objects.size(), static_cast<size_t>(ObjectKind::NoExpect) + 1);
    for (size_t i = 0; i < objects.size(); i++)
    {
        EXPECT_EQ(static_cast<size_t>(objects[i].kind), i) << NameOf(objects[i]);
        EXPECT_FALSE(objects[i].places.empty()) << NameOf(objects[i]);
    }
}

// Runs each TEST_P below once per table entry, so a failure names the object concerned.
class ScenarioSchemaObjectTest : public ::testing::TestWithParam<ObjectKeys>
{
};

TEST_P(ScenarioSchemaObjectTest, SchemaHoldsTheParsersKeysAtEveryPlace)
{
    const ObjectKeys&           object = GetParam();
    const std::set<std::string> parserKeys(object.keys.begin(), object.keys.end());
    // The set drops repeats, so a smaller size than the list's reveals a duplicate key that the
    // comparison of names would hide.
    ASSERT_EQ(parserKeys.size(), object.keys.size()) << "a key is listed twice";
    for (const char* place : object.places)
    {
        const Json* node = SchemaAt(place);
        ASSERT_NE(node, nullptr) << "the schema has no object at " << place;
        EXPECT_EQ(node->value("type", ""), "object") << place;
        // The default of true is what JSON Schema assumes when the keyword is absent, so an object
        // that leaves it out fails here.
        EXPECT_EQ(node->value("additionalProperties", true), false) << place << " accepts unknown keys";
        EXPECT_EQ(PropertyNames(*node), parserKeys) << "the keys at " << place;
    }
}

// The generated names must be unique within the suite, so no two entries may have first places
// that NameOf turns into the same name.
INSTANTIATE_TEST_SUITE_P(EveryClosedObject, ScenarioSchemaObjectTest, ::testing::ValuesIn(AllObjectKeys()),
                         [](const ::testing::TestParamInfo<ObjectKeys>& param) { return NameOf(param.param); });

TEST(ScenarioSchemaTest, EveryClosedSchemaObjectIsOneOfTheParsers)
{
    std::set<const Json*> reached;
    for (const ObjectKeys& object : AllObjectKeys())
    {
        for (const char* place : object.places)
        {
            // A place the schema lacks adds null, and a place that is not closed adds an open
            // node. Neither is in `closed`, so both show up in the size comparison at the end.
            reached.insert(SchemaAt(place));
        }
    }
    std::set<const Json*> closed;
    CollectClosed(Schema(), closed);
    for (const Json* node : closed)
    {
        EXPECT_EQ(reached.count(node), 1u) << "the parser's table has no place for the schema object with the keys "
                                           << Json(PropertyNames(*node)).dump();
    }
    // Every closed object was looked up in `reached` above, so equal sizes make the two sets
    // identical.
    EXPECT_EQ(reached.size(), closed.size());
}

TEST(ScenarioSchemaTest, EnumerationsAreTheParsersNames)
{
    std::vector<std::string> tags;
    // Counts up from zero until the name is "unknown", so the enumerators must be consecutive. The
    // vectors are compared element by element, which means that the schema's enum must also list
    // the names in enumerator order.
    for (int i = 0; std::string(zslsim::NameOfFrameTag(static_cast<zslsim::FrameTag>(i))) != "unknown"; i++)
    {
        tags.push_back(zslsim::NameOfFrameTag(static_cast<zslsim::FrameTag>(i)));
    }
    std::vector<std::string> kinds;
    for (int i = 0; std::string(zslsim::NameOfStepKind(static_cast<zslsim::StepKind>(i))) != "unknown"; i++)
    {
        kinds.push_back(zslsim::NameOfStepKind(static_cast<zslsim::StepKind>(i)));
    }
    const Json* missing = Member(SchemaAt("/frames/*"), "properties", "missing");
    const Json* kind    = Member(SchemaAt("/steps/*"), "properties", "do");
    ASSERT_NE(missing, nullptr);
    ASSERT_NE(kind, nullptr);
    // Read without following a $ref, so both enumerations have to be written in place in the
    // schema.
    EXPECT_EQ(missing->at("items").at("enum").get<std::vector<std::string>>(), tags);
    EXPECT_EQ(kind->at("enum").get<std::vector<std::string>>(), kinds);
    for (const std::string& name : kinds)
    {
        EXPECT_NE(SchemaAt("/steps/*[do=" + name + "]"), nullptr) << "no step schema for " << name;
    }
}

/// A scenario with every closed object once; the top-level expect needs a document without steps.
Json EveryObject(bool topExpect)
{
    // A closed object added to the parser's table has to be added here too, or ObjectAt finds
    // nothing and the refusal test fails at its first assertion.
    if (topExpect)
    {
        return Json::parse(R"({"expect": {}})");
    }
    return Json::parse(R"({
        "camera": {}, "stream": {}, "settings": {}, "capability": {}, "ois": {}, "render": {},
        "generate": {"count": 4, "shake": {"footfalls": {}}},
        "frames": [{"seq": 2, "faces": [{"rect": [0, 0, 1, 1]}]}],
        "capture": {},
        "steps": [{"do": "select", "capture": {}, "expect": {}}, {"do": "find", "expect": {}},
                  {"do": "findHandle", "seq": 2, "expect": {}}, {"do": "afStatus", "expect": {}},
                  {"do": "zslOffsets", "expect": {}}, {"do": "jitter", "first": 1, "last": 2, "expect": {}},
                  {"do": "advance", "expect": {}}]})");
}

/// The object at `place` in `document` ("*" is the first entry, or the first step of the kind that
/// follows), and its JSON pointer; null when there is none.
Json* ObjectAt(Json& document, const std::string& place, std::string& pointer)
{
    // The result points into `document`, so the caller can edit the object in place. On null,
    // `pointer` holds only the part of the path walked so far.
    const std::vector<std::string> tokens = Tokens(place);
    Json*                          node   = &document;
    pointer.clear();
    for (size_t t = 0; t < tokens.size(); t++)
    {
        const std::string& token = tokens[t];
        if (token.rfind("[do=", 0) == 0)
        {
            continue; // the "*" before it picked the step
        }
        if (token != "*")
        {
            if (!node->is_object() || !node->contains(token))
            {
                return nullptr;
            }
            node = &node->at(token);
            pointer += "/" + token;
            continue;
        }
        const bool  byKind = t + 1 < tokens.size() && tokens[t + 1].rfind("[do=", 0) == 0;
        std::string kind   = byKind ? tokens[t + 1].substr(4, tokens[t + 1].size() - 5) : "";
        size_t      index  = 0;
        while (byKind && index < node->size() && node->at(index).value("do", "") != kind)
        {
            index++;
        }
        // Also covers a kind that no step has, where the search ran to the end, and an empty
        // array.
        if (!node->is_array() || index >= node->size())
        {
            return nullptr;
        }
        node = &node->at(index);
        pointer += "/" + std::to_string(index);
    }
    return node;
}

TEST_P(ScenarioSchemaObjectTest, ParserRefusesAnUnknownKeyAtEveryPlaceNamingTheTablesKeys)
{
    // The problem text lists the keys the parser checked against: those of this object's table.
    std::string known;
    for (const char* key : GetParam().keys)
    {
        known += (known.empty() ? "" : ", ") + std::string(key);
    }
    known = known.empty() ? std::string("expects nothing") : known;
    for (const char* place : GetParam().places)
    {
        Json        document = EveryObject(std::string(place) == "/expect");
        std::string pointer;
        Json*       object = ObjectAt(document, place, pointer);
        ASSERT_NE(object, nullptr) << "the test's document has no object at " << place;

        zslsim::Scenario scenario;
        std::string      error;
        // The unchanged document must be accepted first, so that the refusal below can only come
        // from the key added in between.
        ASSERT_TRUE(zslsim::ParseScenario(document.dump(), "every-object.json", scenario, error)) << error;
        (*object)["notAKey"] = 1;
        EXPECT_FALSE(zslsim::ParseScenario(document.dump(), "every-object.json", scenario, error)) << place;
        // rfind from position 0 gives 0 only if the text starts with this prefix. For the top
        // level `pointer` is empty, and the path reads "/notAKey".
        EXPECT_EQ(error.rfind("every-object.json: " + pointer + "/notAKey: unknown key \"notAKey\"", 0), 0u)
            << place << ": " << error;
        EXPECT_NE(error.find(known), std::string::npos) << place << ": " << error;
    }
}

} // namespace
