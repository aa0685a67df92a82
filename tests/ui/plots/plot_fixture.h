#pragma once
// The stores the plots read, a simulation timer driven by hand, and the circuits they plot.

#include <QCoreApplication>
#include <QDir>
#include <QGraphicsTextItem>
#include <QImage>
#include <QWidget>
#include <QtCharts/QAbstractAxis>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "../../analysis/circuit_builder.h"
#include "model/parts/catalog.h"
#include "state/circuit_store.h"
#include "state/history_store.h"
#include "state/manual_clock.h"
#include "state/memory_key_value_store.h"
#include "ui/plots/csv_export.h"
#include "ui/shell/themes.h"

namespace voltaro::testing {

class PlotTest : public ::testing::Test {
  protected:
    PlotTest() : store(kv, clock, clock) { store.initProjects(); }
    ~PlotTest() override {
        setSaveFileChooser(nullptr);
        applyTheme("light");
    }

    // What the canvas's simulation timer does: a tick, then a snapshot, unless scrubbing.
    void tickAt(double tMs) {
        if (history.state().scrubIndex) return;
        clock.advance(tMs - clock.monotonicMs());
        store.tickSimulation(tMs);
        history.pushSnapshot(tMs, store.state());
    }
    void tickUntil(double lastMs, double periodMs) {
        for (double t = nextTick_; t <= lastMs; t += periodMs) tickAt(t);
        nextTick_ = lastMs + periodMs;
    }

    // The id the store gave the first part of a type.
    std::string idOf(const std::string& type) const {
        for (const Component& c : *store.state().components) {
            if (c.type == type) return c.id;
        }
        ADD_FAILURE() << "no " << type;
        return {};
    }

    // The default blink sketch on D13 through 220 ohms and a red LED back to GND.
    void addBlinkCircuit() {
        CircuitBuilder b;
        b.add("u1", "esp32", {{"code", DEFAULT_SKETCH}});
        b.add("r1", "resistor", {{"resistance", 220}});
        b.add("l1", "led", {{"color", "red"}});
        b.wire("u1", "D13", "r1", "0").wire("r1", "1", "l1", "0").wire("l1", "1", "u1", "GND");
        const Circuit circuit = b.build();
        store.importCircuit(*circuit.components, *circuit.wires);
    }

    void addPrintingBoard(const std::string& code) {
        CircuitBuilder b;
        b.add("u1", "esp32", {{"code", code}});
        const Circuit circuit = b.build();
        store.importCircuit(*circuit.components, *circuit.wires);
    }

    // The texts the chart draws on an axis, as laid out on screen, left to right or bottom up.
    static QStringList axisLabels(QChartView& view, Qt::Orientation orientation) {
        QCoreApplication::processEvents();  // the chart lays itself out when events run
        view.grab();
        QList<QGraphicsTextItem*> items;
        for (QGraphicsItem* item : view.scene()->items()) {
            auto* text = dynamic_cast<QGraphicsTextItem*>(item);
            if (text && text->isVisible() && !text->toPlainText().isEmpty()) items << text;
        }
        const QRectF plot = view.chart()->plotArea();
        const QString title = view.chart()->axes(orientation).front()->titleText();
        QList<QPair<double, QString>> found;
        for (QGraphicsTextItem* text : items) {
            if (text->toPlainText() == title) continue;
            const QPointF centre = text->sceneBoundingRect().center();
            const bool below = centre.y() > plot.bottom();
            const bool left = centre.x() < plot.left();
            if (orientation == Qt::Horizontal && below)
                found.append({centre.x(), text->toPlainText()});
            if (orientation == Qt::Vertical && left && !below)
                found.append({-centre.y(), text->toPlainText()});
        }
        std::sort(found.begin(), found.end());
        QStringList labels;
        for (const auto& [at, label] : found) labels << label;
        return labels;
    }

    static void saveScreenshot(QWidget& widget, const QString& name) {
        QDir().mkpath(VOLTARO_TEST_OUTPUT_DIR);
        QCoreApplication::processEvents();  // the chart lays out its new tick labels first
        EXPECT_TRUE(widget.grab().save(QStringLiteral(VOLTARO_TEST_OUTPUT_DIR "/") + name));
    }

    // A chart in a theme's colours: panel behind it, canvas behind the plot, foreground text.
    static void expectThemed(const QChart& chart, const std::string& key) {
        const ThemeColors& colors = themeColors(key);
        EXPECT_EQ(chart.backgroundBrush().color(), colors.panelBg) << key;
        EXPECT_EQ(chart.plotAreaBackgroundBrush().color(), colors.canvasBg) << key;
        EXPECT_EQ(chart.axes().front()->labelsColor(), colors.foreground) << key;
    }

    // Pixels of the image close to a colour (antialiased lines blend at their edges).
    static int pixelsNear(const QImage& image, const QColor& color) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (std::abs(c.red() - color.red()) + std::abs(c.green() - color.green()) +
                        std::abs(c.blue() - color.blue()) <
                    40)
                    ++count;
            }
        }
        return count;
    }

    MemoryKeyValueStore kv;
    ManualClock clock;
    CircuitStore store;
    HistoryStore history;

  private:
    double nextTick_ = 0;
};

}  // namespace voltaro::testing
