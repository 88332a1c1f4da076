// Reads a motion-capture file with assimp and samples every joint's world
// transform at every frame of its first animation.
#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "mocap.h"

namespace kalvern::mocap {
namespace {

// Turns a motion-capture recording, from a file on disk or from bytes in memory, into a Clip of
// joint names, parents, rest matrices and one world matrix per joint per frame. Both entry points
// check the size, count a BVH's joints, let assimp build a scene and pass it to clip_of, which
// walks the node tree, pairs nodes with animation channels and samples them at evenly spaced
// times. The scene belongs to the local importer, so clip_of copies what it keeps. A failure
// returns nullopt with the reason in *error, which must not be null.
constexpr size_t kMostJoints = 1000;
// Bounds the matrices held in Clip::world: a skeleton of 1000 joints may have 4000 frames, one of
// 50 joints 80000.
constexpr size_t kMostSamples = 4000000; // frames x joints
constexpr uintmax_t kLargestFile = 256u << 20;

// assimp lays its matrix out row by row from a1, so r = 1, c = 3 reads v[7], which is b4, the y
// translation.
kvh::Mat4 to_mat(const aiMatrix4x4 &a) {
  kvh::Mat4 m;
  const ai_real *v = &a.a1;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m.m[r][c] = v[r * 4 + c];
  return m;
}

// Binary search for the last key at or before t, or key 0 when t precedes them all. Times must
// ascend, and count must be at least 1, which the callers check. With times 0, 10, 20, 30 and t =
// 25, lo moves to 2, hi to 3, and 2 is returned.
template <class Key>
size_t key_before(const Key *keys, unsigned count, double t) {
  size_t lo = 0, hi = count;
  while (hi - lo > 1) {
    size_t mid = (lo + hi) / 2;
    if (keys[mid].mTime <= t)
      lo = mid;
    else
      hi = mid;
  }
  return lo;
}

aiVector3D vector_at(const aiVectorKey *keys, unsigned count, double t, const aiVector3D &none) {
  if (count == 0) return none;
  size_t i = key_before(keys, count, t);
  // Holds the end values outside the keys. Past this line t lies strictly between two ascending
  // keys, so the span below is not zero: keys at 10 and 20 with t = 15 give u = 0.5.
  if (i + 1 >= count || t <= keys[i].mTime) return keys[i].mValue;
  double u = (t - keys[i].mTime) / (keys[i + 1].mTime - keys[i].mTime);
  return keys[i].mValue + (keys[i + 1].mValue - keys[i].mValue) * static_cast<ai_real>(u);
}

aiQuaternion rotation_at(const aiQuatKey *keys, unsigned count, double t, const aiQuaternion &none) {
  if (count == 0) return none;
  size_t i = key_before(keys, count, t);
  if (i + 1 >= count || t <= keys[i].mTime) return keys[i].mValue;
  double u = (t - keys[i].mTime) / (keys[i + 1].mTime - keys[i].mTime);
  aiQuaternion out;
  // Spherical interpolation turns at an even rate between the keys, which a plain blend of
  // components would not; normalising then keeps rounding from adding scale to the matrix.
  aiQuaternion::Interpolate(out, keys[i].mValue, keys[i + 1].mValue, static_cast<ai_real>(u));
  return out.Normalize();
}

// A BVH text counts its joints before the library parses it: the parser
// recurses per joint and keeps every frame of every joint.
bool bvh_within_limits(std::istream &in, const std::string &name, std::string *error) {
  std::string word;
  // Other formats, and a stream that yields no word, pass here; their joints are counted in
  // clip_of once assimp has built the scene.
  if (!(in >> word) || word != "HIERARCHY") return true;
  size_t joints = 0;
  // Stops at MOTION, so the frame data is not read. End sites are not counted here, though any
  // nodes assimp makes for them count in clip_of.
  while (in >> word && word != "MOTION")
    if (word == "JOINT" || word == "ROOT") ++joints;
  if (joints > kMostJoints) {
    *error = name + ": the skeleton has " + std::to_string(joints) + " joints; at most " +
             std::to_string(kMostJoints) + " are read";
    return false;
  }
  return true;
}

std::optional<Clip> clip_of(const aiScene *scene, const std::string &path, std::string *error);

}  // namespace

std::string reader_formats() { return "BVH, FBX, glTF/GLB, COLLADA (.dae) and the other animated formats assimp reads"; }

std::optional<Clip> read_mocap(const std::string &path, std::string *error) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    *error = "cannot read " + path + ": no such file";
    return std::nullopt;
  }
  uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec || size > kLargestFile) {
    *error = path + ": larger than the " + std::to_string(kLargestFile >> 20) + " MB a recording may be";
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!bvh_within_limits(in, path, error)) return std::nullopt;
  // From the file itself, so a format that keeps its data in files beside it (glTF's buffers) finds them.
  Assimp::Importer importer;
  // Flag 0 asks for no post-processing, so the node tree stays as the importer built it.
  const aiScene *scene = importer.ReadFile(path, 0);
  if (!scene) {
    *error = path + " is not a motion-capture file the reader opens (" + importer.GetErrorString() + ")";
    return std::nullopt;
  }
  return clip_of(scene, path, error);
}

std::optional<Clip> parse_mocap(const std::string &bytes, const std::string &format, const std::string &name,
                                std::string *error) {
  if (bytes.size() > kLargestFile) {
    *error = name + ": larger than the " + std::to_string(kLargestFile >> 20) + " MB a recording may be";
    return std::nullopt;
  }
  std::istringstream in(bytes);
  if (!bvh_within_limits(in, name, error)) return std::nullopt;
  Assimp::Importer importer;
  // Bytes carry no file extension, so format serves as assimp's hint for choosing an importer.
  const aiScene *scene = importer.ReadFileFromMemory(bytes.data(), bytes.size(), 0, format.c_str());
  if (!scene) {
    *error = name + " is not a motion-capture file the reader opens (" + importer.GetErrorString() + ")";
    return std::nullopt;
  }
  return clip_of(scene, name, error);
}

namespace {

// Every joint's world transform at every frame of the scene's first animation.
std::optional<Clip> clip_of(const aiScene *scene, const std::string &path, std::string *error) {
  if (!scene->mRootNode) {
    *error = path + " is not a motion-capture file the reader opens (it has no skeleton)";
    return std::nullopt;
  }
  if (scene->mNumAnimations == 0 || scene->mAnimations[0]->mNumChannels == 0) {
    *error = path + " holds no animation";
    return std::nullopt;
  }
  const aiAnimation *anim = scene->mAnimations[0];

  Clip clip;
  std::vector<const aiNode *> nodes;
  // Visits depth first and numbers a node before its children, so a parent's index is lower than
  // its child's. The matrix loops below rely on that order. nodes, clip.joints and clip.parent
  // grow together and share one index.
  std::function<bool(const aiNode *, int)> visit = [&](const aiNode *node, int parent) {
    // Tested before the push, so 1000 nodes pass and one more fails; this also bounds the
    // recursion depth.
    if (nodes.size() >= kMostJoints) return false;
    int me = static_cast<int>(nodes.size());
    nodes.push_back(node);
    clip.joints.push_back(node->mName.C_Str());
    clip.parent.push_back(parent);
    for (unsigned i = 0; i < node->mNumChildren; ++i)
      if (!visit(node->mChildren[i], me)) return false;
    return true;
  };
  if (!visit(scene->mRootNode, -1)) {
    *error = path + ": the skeleton has more than " + std::to_string(kMostJoints) + " joints";
    return std::nullopt;
  }

  // Channels are matched by name: nodes sharing a name share the channel, and the last of several
  // channels for one name wins. A null entry means the joint keeps its rest transform.
  std::vector<const aiNodeAnim *> channel(nodes.size(), nullptr);
  unsigned most_keys = 0;
  for (unsigned c = 0; c < anim->mNumChannels; ++c) {
    const aiNodeAnim *na = anim->mChannels[c];
    for (size_t j = 0; j < nodes.size(); ++j)
      if (clip.joints[j] == na->mNodeName.C_Str()) channel[j] = na;
    // The longest position or rotation track sets the frame count; scaling keys do not add frames.
    most_keys = std::max({most_keys, na->mNumPositionKeys, na->mNumRotationKeys});
  }
  double ticks = anim->mTicksPerSecond > 0 ? anim->mTicksPerSecond : 25.0;
  double duration = anim->mDuration;
  // Written as !(duration > 0) so that NaN is refused too. Two frames are the least that leave
  // frames - 1 above zero for the divisions below.
  if (most_keys < 2 || !(duration > 0) || !std::isfinite(duration)) {
    *error = path + ": the animation has fewer than two frames";
    return std::nullopt;
  }
  size_t frames = most_keys;
  if (frames * nodes.size() > kMostSamples) {
    *error = path + ": " + std::to_string(frames) + " frames of " + std::to_string(nodes.size()) +
             " joints are more than the reader keeps";
    return std::nullopt;
  }
  // Frames span frames - 1 intervals: 121 frames over 120 ticks at 30 ticks per second last 4
  // seconds, giving 30 fps.
  clip.fps = (frames - 1) / (duration / ticks);
  if (!std::isfinite(clip.fps) || clip.fps <= 0) {
    *error = path + ": the animation's frame rate is not a number";
    return std::nullopt;
  }

  clip.rest.resize(nodes.size());
  for (size_t j = 0; j < nodes.size(); ++j) {
    kvh::Mat4 local = to_mat(nodes[j]->mTransformation);
    // The parent's rest matrix is already final here, because parents come first.
    clip.rest[j] = clip.parent[j] < 0 ? local : kvh::mat_mul(clip.rest[clip.parent[j]], local);
  }
  clip.world.assign(frames, std::vector<kvh::Mat4>(nodes.size()));
  for (size_t f = 0; f < frames; ++f) {
    // Spreads the frames evenly from 0 to duration, whatever the key times: 5 frames over 8 ticks
    // fall at 0, 2, 4, 6 and 8.
    double t = duration * static_cast<double>(f) / static_cast<double>(frames - 1);
    for (size_t j = 0; j < nodes.size(); ++j) {
      aiMatrix4x4 local = nodes[j]->mTransformation;
      if (const aiNodeAnim *na = channel[j]) {
        aiVector3D rest_scale, rest_pos;
        aiQuaternion rest_rot;
        // Splitting the rest transform lets a track without keys fall back to its own part, so a
        // joint with rotation keys alone keeps its rest offset and scale.
        local.Decompose(rest_scale, rest_rot, rest_pos);
        aiVector3D p = vector_at(na->mPositionKeys, na->mNumPositionKeys, t, rest_pos);
        aiQuaternion q = rotation_at(na->mRotationKeys, na->mNumRotationKeys, t, rest_rot);
        aiVector3D s = vector_at(na->mScalingKeys, na->mNumScalingKeys, t, rest_scale);
        local = aiMatrix4x4(s, q, p);
      }
      kvh::Mat4 m = to_mat(local);
      clip.world[f][j] = clip.parent[j] < 0 ? m : kvh::mat_mul(clip.world[f][clip.parent[j]], m);
    }
  }
  if (!clip_is_sound(clip, error)) {
    *error = path + ": " + *error;
    return std::nullopt;
  }
  return clip;
}

}  // namespace

}  // namespace kalvern::mocap
