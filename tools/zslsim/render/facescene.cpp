// The chart with faces, changed where faces come and go.
#include "render/facescene.h"

#include <algorithm>
#include <utility>

namespace zslsim
{
namespace render
{
namespace
{
// Keeps one painted copy of the chart and repaints it only when the list of faces changes. A
// change first puts the plain chart back over the old faces, then paints the new ones into the
// scene, then works out afresh what the pixels see around them. The remembered faces must match
// what is painted, as they tell Restore which texels to put back.
bool SameFaces(const std::vector<FacePatch>& a, const std::vector<FacePatch>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const FacePatch& x, const FacePatch& y)
                      {
                          return x.box.left == y.box.left && x.box.top == y.box.top && x.box.right == y.box.right &&
                                 x.box.bottom == y.box.bottom && x.eyeOpen == y.eyeOpen && x.quarters == y.quarters;
                      });
}

void CopyBox(const Texture& from, Texture& to, const TexelBox& box)
{
    for (int64_t j = box.j0; j <= box.j1; j++)
    {
        const float* pFrom = from.texels.data() + static_cast<size_t>(j) * from.width;
        // The box includes i1, hence the one added.
        std::copy(pFrom + box.i0, pFrom + box.i1 + 1,
                  to.texels.begin() + static_cast<ptrdiff_t>(j * to.width + box.i0));
    }
}
} // namespace

void FaceScene::Restore()
{
    for (const FacePatch& face : m_faces)
    {
        TexelBox box = FaceTexels(face, m_chart->scene);
        CopyBox(m_chart->scene, m_pPainted->scene, box);
        CopyBox(m_chart->seen, m_pPainted->seen, box);
    }
    m_faces.clear();
}

const Texture& FaceScene::Seen(const std::vector<FacePatch>& faces)
{
    if (faces.empty())
    {
        // The painted copy stays as it is, so the same faces coming back cost no repaint.
        return m_chart->seen;
    }
    if (m_pPainted == nullptr)
    {
        m_pPainted = std::make_unique<Chart>(*m_chart);
    }
    if (!SameFaces(faces, m_faces))
    {
        Restore();
        PaintFaces(faces, m_pPainted->scene);
        // Runs after all faces are painted, so that overlapping ones are seen together.
        for (const FacePatch& face : faces)
        {
            ThroughPixels(m_pPainted->scene, m_pPainted->seen, FaceTexels(face, m_pPainted->scene));
        }
        m_faces = faces;
    }
    return m_pPainted->seen;
}

} // namespace render
} // namespace zslsim
