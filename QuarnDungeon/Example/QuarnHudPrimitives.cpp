// The example HUD's drawing primitives: fonts and measuring, the fade easing, rounded
// rectangles and the panels, labels, key caps and check boxes built from them. The
// frame layout and the map are made of nothing else.

#include "Example/QuarnExampleHUD.h"

#include "Core/MathUtility.h"
#include "Render/Canvas.h"

#include <algorithm>
#include <cmath>

FFontDesc AQuarnExampleHUD::GetHudFont(float Size, bool bBold) const
{
    // Text always comes from the canvas's font library: the engine has one family, so
    // a font is a typeface and a size. Outlines are not drawn.
    FFontDesc Font;
    Font.Typeface = bBold ? EFontTypeface::Bold : EFontTypeface::Regular;
    Font.Size = std::max(1, FMath::RoundToInt(Size * UIScale));
    return Font;
}

FVector2D AQuarnExampleHUD::MeasureText(const FString& Text, const FFontDesc& Font) const
{
    return Canvas ? Canvas->MeasureText(Text, Font) : FFontLibrary::EstimateText(Text, Font);
}

float AQuarnExampleHUD::EaseFade(float& Fade, bool bTarget, float DeltaTime) const
{
    const float Target = bTarget ? 1.0f : 0.0f;
    // A zero fade time still takes a hundredth of a second; a bad time step moves nothing.
    float MaxStep = DeltaTime / (FadeTime > 0.01f ? FadeTime : 0.01f);
    if (!(MaxStep > 0.0f))
    {
        MaxStep = 0.0f;
    }
    float Value = Fade + FMath::Clamp(Target - Fade, -MaxStep, MaxStep);
    if ((Target - Value) * (Target - Value) < 1e-8f)
    {
        Value = Target;
    }
    Fade = Value;
    return Value < 0.5f ? 2.0f * Value * Value : 1.0f - 2.0f * (1.0f - Value) * (1.0f - Value);
}

void AQuarnExampleHUD::DrawRoundedRect(const FVector2D& Position, const FVector2D& Size, float Radius,
                                       const FLinearColor& Color)
{
    // The canvas records it as one triangle item: three bands and a fan per corner.
    if (Canvas)
    {
        Canvas->DrawRoundedRect(Position, Size, Radius, Color);
    }
}

void AQuarnExampleHUD::DrawPanel(const FVector2D& Position, const FVector2D& Size, float Alpha, bool bAccentStrip)
{
    const float U = UIScale;
    const float R = CornerRadius * U;
    DrawRoundedRect(Position - FVector2D(U, U), Size + FVector2D(2.0f * U, 2.0f * U), R + U,
                    FLinearColor(1.0f, 1.0f, 1.0f, 0.07f * Alpha));
    DrawRoundedRect(Position, Size, R, PanelColor.CopyWithNewOpacity(PanelColor.A * Alpha));
    if (bAccentStrip)
    {
        DrawRoundedRect(FVector2D(Position.X + R, Position.Y), FVector2D(Size.X - 2.0f * R, 2.0f * U), U,
                        GetAccent().CopyWithNewOpacity(0.85f * Alpha));
    }
}

void AQuarnExampleHUD::DrawLabel(const FString& Text, const FVector2D& Position, const FFontDesc& Font,
                                 const FLinearColor& Color, float Alpha)
{
    if (!Canvas)
    {
        return;
    }
    Canvas->DrawText(Text, Position, Font, Color.CopyWithNewOpacity(Color.A * Alpha),
                     FLinearColor(0.0f, 0.0f, 0.0f, 0.55f * Alpha), FVector2D(0.0f, std::max(UIScale, 1.0f)));
}

float AQuarnExampleHUD::DrawKeyCap(const FString& KeyText, const FVector2D& Position, float Alpha)
{
    const float U = UIScale;
    const FFontDesc Font = GetHudFont(11.0f, true);
    const FVector2D TextSize = MeasureText(KeyText, Font);
    const float W = std::max(TextSize.X + 12.0f * U, 22.0f * U);
    const float H = 22.0f * U;
    DrawRoundedRect(Position + FVector2D(0.0f, 2.0f * U), FVector2D(W, H), 5.0f * U,
                    FLinearColor(0.0f, 0.0f, 0.0f, 0.35f * Alpha));
    DrawRoundedRect(Position, FVector2D(W, H), 5.0f * U, FLinearColor(0.2f, 0.215f, 0.25f, 0.95f * Alpha));
    DrawRoundedRect(Position + FVector2D(U, U), FVector2D(W - 2.0f * U, 11.0f * U), 4.0f * U,
                    FLinearColor(1.0f, 1.0f, 1.0f, 0.05f * Alpha));
    DrawLabel(KeyText, Position + FVector2D((W - TextSize.X) / 2.0f, (H - TextSize.Y) / 2.0f), Font, TextColor, Alpha);
    return W;
}

void AQuarnExampleHUD::DrawCheckbox(const FVector2D& Position, float Side, bool bDone, float Alpha)
{
    const float U = UIScale;
    const FVector2D Square(Side, Side);
    if (bDone)
    {
        DrawRoundedRect(Position, Square, 4.0f * U, DoneColor.CopyWithNewOpacity(0.95f * Alpha));
        if (Canvas)
        {
            const FLinearColor Tick(0.03f, 0.08f, 0.04f, Alpha);
            const FVector2D Corner = Position + FVector2D(0.43f * Side, 0.72f * Side);
            Canvas->DrawLine(Position + FVector2D(0.24f * Side, 0.52f * Side), Corner, 2.2f * U, Tick);
            Canvas->DrawLine(Corner, Position + FVector2D(0.78f * Side, 0.3f * Side), 2.2f * U, Tick);
        }
        return;
    }
    DrawRoundedRect(Position, Square, 4.0f * U, FLinearColor(1.0f, 1.0f, 1.0f, 0.35f * Alpha));
    DrawRoundedRect(Position + FVector2D(1.5f * U, 1.5f * U), Square - FVector2D(3.0f * U, 3.0f * U), 3.0f * U,
                    FLinearColor(0.02f, 0.025f, 0.035f, 0.95f * Alpha));
}
