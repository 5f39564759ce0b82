// The event rules of check boxes, radio buttons, page controls and tab sheets, up-down buttons
// and track bars: which change, made by code or by the user, fires which events in which
// order, and the state it leaves. The user's actions are Qt's mouse and key events sent to the
// real widgets (offscreen), so they pass through Qt's own handling and the layer's dispatch.
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTabBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/vcl/application.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/qtbridge_private.h"
#include "platform/vcl/stdctrls.h"

namespace {

// One list takes the events of all the controls in a fixture as "name:event", so that a comparison
// also checks the order between different controls, such as an edit's change falling between two
// events of its up-down.
struct Log : TObject {
    std::vector<std::string> events;
    bool refuse_page = false;
    bool refuse_step = false;

    static std::string Who(TObject* sender) {
        auto* c = dynamic_cast<TComponent*>(sender);
        // A sender that is no component is logged as "?". The others are known only by Name, so a
        // control in these tests needs one before its events mean anything.
        return c ? c->Name.str() : "?";
    }
    void Clicked(TObject* s) { events.push_back(Who(s) + ":click"); }
    void Changed(TObject* s) { events.push_back(Who(s) + ":change"); }
    void Shown(TObject* s) { events.push_back(Who(s) + ":show"); }
    void Hidden(TObject* s) { events.push_back(Who(s) + ":hide"); }
    void PageChanging(TObject* s, bool& allow) {
        events.push_back(Who(s) + ":changing");
        // The flag comes in by reference and is only ever lowered here; without a refusal the
        // caller's value stands. The attempt is logged either way, which lets a row tell a refused
        // change from one that never asked.
        if (refuse_page) allow = false;
    }
    void StepChanging(TObject* s, bool& allow) {
        events.push_back(Who(s) + ":changing");
        if (refuse_step) allow = false;
    }
    void Stepped(TObject* s, TUDBtnType b) {
        events.push_back(Who(s) + ":click:" + (b == btNext ? "next" : "prev"));
    }
};

// A shown form with one of each control, every event recorded.
struct Controls {
    // Declared ahead of the form and so destroyed after it: events fired while the form takes its
    // controls down still have a log to write to.
    Log log;
    TForm form{nullptr};
    TCheckBox* cb;
    TCheckBox* grayable;
    TRadioButton* r1;
    TRadioButton* r2;
    TGroupBox* gb;
    TRadioButton* r3;
    TPageControl* pc;
    // The pages belong to the form like the other controls. One row deletes a page, after which
    // its pointer here must not be used.
    TTabSheet* p[3];
    TEdit* ed;
    TUpDown* ud;
    TTrackBar* tb;

    // The form owns each control made here, whatever its parent. The parent decides where the
    // control stands and, for a radio button, which group it belongs to.
    template <class T> T* Make(const char* name, TWinControl* parent, int top) {
        T* c = new T(&form);
        c->Name = name;
        c->SetParent(parent);
        c->SetTop(top);
        return c;
    }
    Controls() {
        form.SetBounds(0, 0, 600, 500);
        cb = Make<TCheckBox>("cb", &form, 0);
        grayable = Make<TCheckBox>("grayable", &form, 20);
        grayable->AllowGrayed = true;
        r1 = Make<TRadioButton>("r1", &form, 40);
        r2 = Make<TRadioButton>("r2", &form, 60);
        gb = Make<TGroupBox>("gb", &form, 80);
        // Placed in the group box, so r3 forms a radio group of its own, apart from r1 and r2 on
        // the form.
        r3 = Make<TRadioButton>("r3", gb, 20);
        pc = Make<TPageControl>("pc", &form, 200);
        // Page 0 ends up active, and the page rows count on that when they expect "p0:hide".
        for (int i = 0; i < 3; ++i) {
            p[i] = new TTabSheet(&form);
            p[i]->Name = "p" + AnsiString(i);
            p[i]->SetCaption("Page " + AnsiString(i));
            p[i]->SetPageControl(pc);
            p[i]->OnShow = TNotifyEvent(&log, &Log::Shown);
            p[i]->OnHide = TNotifyEvent(&log, &Log::Hidden);
        }
        ed = Make<TEdit>("ed", &form, 400);
        ud = Make<TUpDown>("ud", &form, 400);
        // A range of 1 to 3 starting at 1 keeps both limits within two steps, which the rows for
        // Max and Wrap use.
        ud->SetMin(1);
        ud->SetMax(3);
        ud->SetPosition(1);
        // From here on the edit shows the position and gives up part of its width to the up-down.
        ud->SetAssociate(ed);
        tb = Make<TTrackBar>("tb", &form, 430);

        // The casts are needed because a braced list in a range-for must have a single element
        // type, and check boxes and radio buttons are different classes.
        for (TControl* c :
             {static_cast<TControl*>(cb), static_cast<TControl*>(grayable),
              static_cast<TControl*>(r1), static_cast<TControl*>(r2), static_cast<TControl*>(r3)})
            c->OnClick = TNotifyEvent(&log, &Log::Clicked);
        pc->OnChanging = TTabChangingEvent(&log, &Log::PageChanging);
        pc->OnChange = TNotifyEvent(&log, &Log::Changed);
        ed->OnChange = TNotifyEvent(&log, &Log::Changed);
        ud->OnChanging = TUDChangingEvent(&log, &Log::StepChanging);
        ud->OnClick = TUDClickEvent(&log, &Log::Stepped);
        tb->OnChange = TNotifyEvent(&log, &Log::Changed);
        // Showing the form creates the widgets that the simulated input is sent to. It also fires
        // events of its own, such as the active page's OnShow, so the log is emptied afterwards
        // and each row starts from nothing.
        form.Show();
        log.events.clear();
    }

    // Sends a press and a release straight to the widget. sendEvent delivers at once, so the
    // control has reacted by the time this returns and no event loop is needed. The release names
    // the left button as its cause but reports none as still held, as Qt does for a real one.
    static void Press(QWidget* w, QPoint at) {
        QMouseEvent down(QEvent::MouseButtonPress, QPointF(at), QPointF(w->mapToGlobal(at)),
                         Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &down);
        QMouseEvent up(QEvent::MouseButtonRelease, QPointF(at), QPointF(w->mapToGlobal(at)),
                       Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &up);
    }
    // A click on the mark of a check box or radio button.
    static void UserClick(TControl* c) { Press(c->Widget(), QPoint(7, c->Height() / 2)); }
    // Space carries its character as text, like a real key press. The release matters as much as
    // the press, since Qt's buttons click when Space is let go.
    static void UserKey(TControl* c, int key) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_Space ? " " : "");
        QCoreApplication::sendEvent(c->Widget(), &down);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, key == Qt::Key_Space ? " " : "");
        QCoreApplication::sendEvent(c->Widget(), &up);
    }
    // Looked up on each call rather than stored, so no pointer is kept to a widget that could be
    // replaced.
    QTabBar* Bar() { return pc->Widget()->findChild<QTabBar*>(); }
    // The index is Qt's, which counts hidden tabs too; the control's own tab indexes skip them.
    void UserTab(int index) { Press(Bar(), Bar()->tabRect(index).center()); }
    void UserArrow(const char* which) {
        // Finds the arrow by its Qt object name, "next" or "prev".
        auto* b = ud->Widget()->findChild<QToolButton*>(which);
        Press(b, b->rect().center());
    }
};

// One scenario: act runs on a fresh fixture, and events is the exact log it must leave. An act
// with a setup step that fires events empties the log before the step it is about. A null check
// means that the log alone decides.
struct Row {
    const char* what;
    std::function<void(Controls&)> act;
    std::vector<std::string> events;
    std::function<void(Controls&)> check;
};

TEST(ControlEvents, EventRuleTable) {
    using V = std::vector<std::string>;
    const Row rows[] = {
        // --- check boxes --------------------------------------------------------------
        {"code checks a check box", [](Controls& f) { f.cb->SetChecked(true); }, V{"cb:click"},
         [](Controls& f) { EXPECT_EQ(f.cb->State(), cbChecked); }},
        {"code sets the state it has",
         [](Controls& f) {
             f.cb->SetChecked(false);
             // Unchecked is the state a new box already has, so neither call changes anything and
             // neither fires.
             f.cb->SetState(cbUnchecked);
         },
         V{}, nullptr},
        {"code grays a check box without AllowGrayed",
         [](Controls& f) { f.cb->SetState(cbGrayed); }, V{"cb:click"},
         [](Controls& f) { EXPECT_FALSE(f.cb->Checked()); }},
        {"code unchecks a checked box",
         [](Controls& f) {
             f.cb->SetChecked(true);
             f.cb->SetChecked(false);
         },
         V{"cb:click", "cb:click"}, nullptr},
        {"user clicks a check box twice",
         [](Controls& f) {
             Controls::UserClick(f.cb);
             // Checked between the clicks, because the final state would be the same if neither
             // click had any effect.
             EXPECT_TRUE(f.cb->Checked());
             Controls::UserClick(f.cb);
         },
         V{"cb:click", "cb:click"}, [](Controls& f) { EXPECT_EQ(f.cb->State(), cbUnchecked); }},
        {"user steps a grayable box: grayed, checked, unchecked",
         [](Controls& f) {
             // With AllowGrayed a click moves on through three states, from unchecked to grayed to
             // checked and back, so each step is verified before the next.
             Controls::UserClick(f.grayable);
             EXPECT_EQ(f.grayable->State(), cbGrayed);
             Controls::UserClick(f.grayable);
             EXPECT_EQ(f.grayable->State(), cbChecked);
             Controls::UserClick(f.grayable);
         },
         V{"grayable:click", "grayable:click", "grayable:click"},
         [](Controls& f) { EXPECT_EQ(f.grayable->State(), cbUnchecked); }},
        {"user presses Space on a check box",
         [](Controls& f) { Controls::UserKey(f.cb, Qt::Key_Space); }, V{"cb:click"},
         [](Controls& f) { EXPECT_TRUE(f.cb->Checked()); }},
        {"user clicks a disabled check box",
         [](Controls& f) {
             f.cb->SetEnabled(false);
             // The mouse events still reach the widget; it is the disabled state that must keep
             // them from changing the box or firing OnClick.
             Controls::UserClick(f.cb);
         },
         V{}, [](Controls& f) { EXPECT_FALSE(f.cb->Checked()); }},
        // --- radio buttons ------------------------------------------------------------
        {"code checks a radio: the sibling unchecks silently",
         [](Controls& f) {
             f.r2->SetChecked(true);
             f.r3->SetChecked(true);
             // Setting up r2 and r3 fires clicks of their own. They are dropped, so that the
             // expected log shows r1 alone and proves that r2 was unchecked without an event.
             f.log.events.clear();
             f.r1->SetChecked(true);
         },
         V{"r1:click"},
         [](Controls& f) {
             EXPECT_TRUE(f.r1->Checked());
             EXPECT_FALSE(f.r2->Checked());
             EXPECT_TRUE(f.r3->Checked()) << "another parent is another group";
         }},
        {"code unchecks a radio: none is checked",
         [](Controls& f) {
             f.r1->SetChecked(true);
             // Unchecking by code fires nothing and hands the mark to no sibling, so the single
             // click in the log comes from the line above.
             f.r1->SetChecked(false);
         },
         V{"r1:click"},
         [](Controls& f) {
             EXPECT_FALSE(f.r1->Checked());
             EXPECT_FALSE(f.r2->Checked());
         }},
        {"user clicks an unchecked radio",
         [](Controls& f) {
             f.r1->SetChecked(true);
             f.log.events.clear();
             Controls::UserClick(f.r2);
         },
         V{"r2:click"},
         [](Controls& f) {
             EXPECT_FALSE(f.r1->Checked());
             EXPECT_TRUE(f.r2->Checked());
         }},
        {"user clicks the checked radio",
         [](Controls& f) {
             f.r1->SetChecked(true);
             f.log.events.clear();
             // Unlike a check box, a radio button that is already checked cannot be switched off
             // by clicking it, and no event is fired.
             Controls::UserClick(f.r1);
         },
         V{}, [](Controls& f) { EXPECT_TRUE(f.r1->Checked()); }},
        // --- page controls ------------------------------------------------------------
        {"code sets the active page", [](Controls& f) { f.pc->SetActivePage(f.p[1]); },
         V{"p1:show", "p0:hide"},
         [](Controls& f) {
             EXPECT_EQ(f.pc->ActivePageIndex(), 1);
             // The tab bar has to follow a change made by code. Such a change skips OnChanging and
             // OnChange, and the new page shows before the old one hides.
             EXPECT_EQ(f.Bar()->currentIndex(), 1);
         }},
        {"code sets the active page it has", [](Controls& f) { f.pc->SetActivePageIndex(0); }, V{},
         nullptr},
        {"user picks a tab", [](Controls& f) { f.UserTab(2); },
         V{"pc:changing", "p2:show", "p0:hide", "pc:change"},
         [](Controls& f) { EXPECT_EQ(f.pc->ActivePage(), f.p[2]); }},
        {"user moves to the next tab with the arrow key",
         [](Controls& f) {
             // The key goes to the tab bar, where Qt handles arrows. A press is enough because the
             // bar moves on the press, not on the release.
             QKeyEvent down(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
             QCoreApplication::sendEvent(f.Bar(), &down);
         },
         V{"pc:changing", "p1:show", "p0:hide", "pc:change"},
         [](Controls& f) { EXPECT_EQ(f.pc->ActivePage(), f.p[1]); }},
        {"user picks a tab that OnChanging refuses",
         [](Controls& f) {
             f.log.refuse_page = true;
             f.UserTab(1);
         },
         V{"pc:changing"},
         [](Controls& f) {
             EXPECT_EQ(f.pc->ActivePage(), f.p[0]);
             // The refusal has to hold in both places: the page control keeps page 0, and Qt's bar
             // must not be left marking the tab that was clicked.
             EXPECT_EQ(f.Bar()->currentIndex(), 0);
             EXPECT_TRUE(f.p[0]->Visible());
             EXPECT_FALSE(f.p[1]->Visible());
         }},
        {"code hides the active page's tab: the next tab's page shows",
         [](Controls& f) { f.p[0]->SetTabVisible(false); }, V{"p1:show", "p0:hide"},
         [](Controls& f) {
             EXPECT_EQ(f.pc->ActivePage(), f.p[1]);
             // TabIndex counts visible tabs only: with page 0 hidden, page 1 moves from 1 to 0 and
             // the hidden page reports -1. PageCount still includes it.
             EXPECT_EQ(f.p[1]->TabIndex(), 0);
             EXPECT_EQ(f.p[0]->TabIndex(), -1);
             EXPECT_EQ(f.pc->PageCount(), 3);
         }},
        {"code hides the last tab while active: the one before shows",
         [](Controls& f) {
             f.pc->SetActivePage(f.p[2]);
             f.log.events.clear();
             // Page 2 has no tab after it, so the choice falls back to page 1.
             f.p[2]->SetTabVisible(false);
         },
         V{"p1:show", "p2:hide"}, nullptr},
        {"the form hides and shows again with its page",
         [](Controls& f) {
             f.form.Hide();
             f.form.Show();
         },
         V{"p0:hide", "p0:show"}, nullptr},
        {"code activates a page while the form is hidden: it shows with the form",
         [](Controls& f) {
             f.form.Hide();
             f.log.events.clear();
             f.pc->SetActivePage(f.p[2]);
             // Activating a page of a hidden form changes the choice but shows nothing yet; its
             // OnShow waits for the form. Page 0 was already hidden along with the form, so it
             // gets no second OnHide.
             EXPECT_TRUE(f.log.events.empty());
             f.form.Show();
         },
         V{"p2:show"}, nullptr},
        {"a page removed while active gives way to the next", [](Controls& f) { delete f.p[0]; },
         V{"p1:show"},
         [](Controls& f) {
             // Deleting the page takes it out of the control and the later pages move down by one.
             // The deleted page reports no OnHide, so the new page's OnShow is the only event.
             EXPECT_EQ(f.pc->PageCount(), 2);
             EXPECT_EQ(f.pc->ActivePage(), f.p[1]);
             EXPECT_EQ(f.p[1]->PageIndex(), 0);
         }},
        // --- up-down ------------------------------------------------------------------
        {"code sets the position: only the edit's text follows",
         [](Controls& f) { f.ud->SetPosition(2); }, V{"ed:change"},
         [](Controls& f) { EXPECT_EQ(f.ed->Text(), "2"); }},
        {"user clicks up", [](Controls& f) { f.UserArrow("next"); },
         V{"ud:changing", "ed:change", "ud:click:next"},
         [](Controls& f) {
             // OnChanging comes first and can still stop the step; the edit's text changes next,
             // and OnClick comes last, when the position is already the new one.
             EXPECT_EQ(f.ud->Position(), 2);
             EXPECT_EQ(f.ed->Text(), "2");
         }},
        {"user clicks up after typing in the edit: the step starts from the text",
         [](Controls& f) {
             // The text now says 2 while the last position set by code is 1. The step must start
             // from the text and reach 3; starting from 1 would leave 2.
             f.ed->SetText("2");
             f.log.events.clear();
             f.UserArrow("next");
         },
         V{"ud:changing", "ed:change", "ud:click:next"},
         [](Controls& f) { EXPECT_EQ(f.ed->Text(), "3"); }},
        {"user clicks up at Max without Wrap",
         [](Controls& f) {
             f.ud->SetPosition(3);
             f.log.events.clear();
             // At Max the position stays 3, yet OnChanging and OnClick still fire. Only the edit's
             // change is absent, as its text remains the same.
             f.UserArrow("next");
         },
         V{"ud:changing", "ud:click:next"}, [](Controls& f) { EXPECT_EQ(f.ed->Text(), "3"); }},
        {"user clicks up at Max with Wrap",
         [](Controls& f) {
             f.ud->Wrap = true;
             f.ud->SetPosition(3);
             f.log.events.clear();
             // One step past the Max of 3 goes round to the Min of 1.
             f.UserArrow("next");
         },
         V{"ud:changing", "ed:change", "ud:click:next"},
         [](Controls& f) { EXPECT_EQ(f.ed->Text(), "1"); }},
        {"user clicks down that OnChanging refuses",
         [](Controls& f) {
             f.ud->SetPosition(2);
             f.log.events.clear();
             f.log.refuse_step = true;
             // After the refusal neither the edit's change nor OnClick follows, and the position
             // stays at 2.
             f.UserArrow("prev");
         },
         V{"ud:changing"}, [](Controls& f) { EXPECT_EQ(f.ud->Position(), 2); }},
        // --- track bar ----------------------------------------------------------------
        {"code moves the track bar",
         [](Controls& f) {
             f.tb->SetPosition(4);
             f.tb->SetPosition(4);
             // 99 is held to the track bar's upper limit of 10, which is a real move from 4 and
             // fires. The repeated 4 before it does not, so three calls give two events.
             f.tb->SetPosition(99);
         },
         V{"tb:change", "tb:change"}, [](Controls& f) { EXPECT_EQ(f.tb->Position(), 10); }},
        {"a new Max below the position moves it",
         [](Controls& f) {
             f.tb->SetPosition(8);
             // The position of 8 no longer fits and is pulled down to 5, which counts as a change
             // like any other and gives the second event.
             f.tb->SetMax(5);
         },
         V{"tb:change", "tb:change"}, [](Controls& f) { EXPECT_EQ(f.tb->Position(), 5); }},
        {"user moves the track bar with the keys",
         [](Controls& f) {
             Controls::UserKey(f.tb, Qt::Key_Right);
             // The keys must fire one change each and together bring the position to 3.
             Controls::UserKey(f.tb, Qt::Key_PageUp);
         },
         V{"tb:change", "tb:change"}, [](Controls& f) { EXPECT_EQ(f.tb->Position(), 3); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A fixture for each row keeps one scenario's state and log from leaking into the next;
        // SCOPED_TRACE puts the row's description into any failure message.
        Controls f;
        row.act(f);
        EXPECT_EQ(f.log.events, row.events);
        if (row.check) row.check(f);
    }
}

TEST(ControlEvents, AnExceptionInOnChangingGoesToOnExceptionAndThePageStays) {
    struct Thrower : TObject {
        int seen = 0;
        // Thrown from inside Qt's delivery of a mouse event. The layer has to catch it and pass it
        // to OnException, not let it travel up through sendEvent into the test.
        void Changing(TObject*, bool&) { throw Exception("broken handler"); }
        void OnError(TObject*, Exception* e) {
            ++seen;
            EXPECT_EQ(e->Message, "broken handler");
        }
    } thrower;
    Controls f;
    f.pc->OnChanging = TTabChangingEvent(&thrower, &Thrower::Changing);
    Application->ProcessMessages(); // the application object takes over the dispatch point
    // The application object outlives this test while thrower does not, so the previous handler is
    // kept and put back as soon as the click is done.
    auto outer = Application->OnException;
    Application->OnException = TExceptionEvent(&thrower, &Thrower::OnError);
    f.UserTab(1);
    Application->OnException = outer;
    EXPECT_EQ(thrower.seen, 1);
    EXPECT_EQ(f.pc->ActivePage(), f.p[0]);
    EXPECT_EQ(f.Bar()->currentIndex(), 0);
    // The fixture's own OnChanging was replaced above, so an empty log means that no page was
    // shown or hidden and no OnChange followed the exception.
    EXPECT_TRUE(f.log.events.empty());
}

TEST(ControlEvents, PagesFillTheDisplayAreaShownOrNot) {
    Controls f;
    TRect d = f.pc->DisplayRect();
    f.pc->SetBounds(0, 200, 400, 250);
    TRect d2 = f.pc->DisplayRect();
    // The control was 289 pixels wide before. Widening it to 400 must give the display area the
    // same 111 extra pixels, which means the margins around it stay fixed.
    EXPECT_EQ(d2.Width(), d.Width() + (400 - 289));
    // All three pages are checked, not just the active one: hidden pages must have the new size as
    // well.
    for (TTabSheet* p : f.p) {
        EXPECT_EQ(p->BoundsRect(), d2);
    }
    f.pc->SetTabHeight(30);
    // The display area begins 4 pixels below the tabs, so a tab height of 30 puts its top, and
    // that of every page, at 34.
    EXPECT_EQ(f.pc->DisplayRect().Top, 34);
    EXPECT_EQ(f.p[2]->Top(), 34);
    EXPECT_EQ(f.Bar()->tabRect(0).height(), 30);
}

TEST(ControlEvents, GroupBoxChildrenSitInsideTheFrameBelowTheCaption) {
    Controls f;
    f.gb->SetCaption("Options");
    auto* inner = new TPanel(&f.form);
    inner->SetParent(f.gb);
    inner->SetAlign(alClient);
    TCanvas measure;
    // The caption's height depends on the font, so it is measured with the group box's own one
    // rather than written down as a number.
    measure.Font()->Assign(f.gb->Font());
    int h = measure.TextHeight("0");
    // The frame takes 2 pixels on the left, the right and the bottom. At the top the caption's
    // height h comes on top of those 2.
    EXPECT_EQ(inner->BoundsRect(), TRect(2, h + 2, f.gb->Width() - 2, f.gb->Height() - 2));
    // The frame: a dark line with a light one inside it, broken by the caption.
    QImage shot = f.gb->Widget()->grab().toImage();
    // The frame's upper line runs through the middle of the caption: with h = 13, for instance, y
    // is 6 - 1 = 5. At x = 4 the line is still drawn, while at x = 9 the caption interrupts it.
    int y = h / 2 - 1;
    EXPECT_EQ(shot.pixelColor(0, f.gb->Height() / 2), qm::ToQColor(clBtnShadow));
    EXPECT_EQ(shot.pixelColor(1, f.gb->Height() / 2), qm::ToQColor(clBtnHighlight));
    EXPECT_EQ(shot.pixelColor(4, y), qm::ToQColor(clBtnShadow));
    EXPECT_NE(shot.pixelColor(9, y), qm::ToQColor(clBtnShadow));
}

TEST(ControlEvents, OwnerDrawnTabsAreDrawnByOnDrawTabOverVisibleTabs) {
    struct Drawer : TObject {
        std::vector<std::string> calls;
        void Draw(TCustomTabControl* c, int tab, const TRect& r, bool active) {
            calls.push_back(std::to_string(tab) + (active ? "*" : ""));
            c->Canvas()->Brush()->SetColor(clRed);
            // A 4 by 4 square set in 2 pixels from the tab's corner; the pixel tested later, 3
            // pixels in, lies inside it.
            c->Canvas()->FillRect(TRect(r.Left + 2, r.Top + 2, r.Left + 6, r.Top + 6));
        }
    } drawer;
    Controls f;
    f.p[1]->SetTabVisible(false);
    f.pc->OnDrawTab = TDrawTabEvent(&drawer, &Drawer::Draw);
    f.pc->SetOwnerDraw(true);
    // Grabbing the bar makes it paint at once. The expected calls are exact, so each visible tab
    // has to be drawn once and the hidden one not at all.
    QImage shot = f.Bar()->grab().toImage();
    EXPECT_EQ(drawer.calls, (std::vector<std::string>{"0*", "1"}));
    TRect second = f.pc->TabRect(1);
    // With page 1 hidden, the control's tab 1 is Qt's tab 2, because Qt goes on counting the
    // hidden one.
    EXPECT_EQ(second.Left, f.Bar()->tabRect(2).left());
    EXPECT_EQ(shot.pixelColor(second.Left + 3, second.Top + 3), QColor(255, 0, 0));
}

TEST(ControlEvents, UpDownStandsAgainstItsEditAndWritesThousands) {
    Controls f;
    // The edit of 121 pixels gave the up-down its width.
    EXPECT_EQ(f.ed->Width(), 121 - f.ud->Width());
    EXPECT_EQ(f.ud->Left(), f.ed->Left() + f.ed->Width());
    EXPECT_EQ(f.ud->Top(), f.ed->Top());
    EXPECT_EQ(f.ud->Height(), f.ed->Height());
    f.ud->SetMax(100000);
    f.ud->SetPosition(12345);
    EXPECT_EQ(f.ed->Text(), "12,345");
    EXPECT_EQ(f.ud->Position(), 12345);
    f.ud->SetThousands(false);
    EXPECT_EQ(f.ed->Text(), "12345");
    struct Case {
        const char* text;
        int position;
    };
    // The order matters: after " 1,000 " has been read as 1000, each later text has to leave that
    // value alone. Letters and an empty text are no number, 999999 is above the Max of 100000, -5
    // is below the Min of 1, and the last does not fit a 32-bit int. Spaces and the comma are
    // accepted even though Thousands is now off.
    const Case cases[] = {{"77", 77},       {" 1,000 ", 1000}, {"abc", 1000},        {"", 1000},
                          {"999999", 1000}, {"-5", 1000},      {"99999999999", 1000}};
    for (const Case& c : cases) {
        f.ed->SetText(c.text);
        EXPECT_EQ(f.ud->Position(), c.position) << c.text;
    }
    delete f.ed;
    // The up-down has to notice that its edit is gone and forget it, or the next SetPosition would
    // write to a deleted control. It then keeps the position by itself.
    EXPECT_EQ(f.ud->Associate(), nullptr);
    f.ud->SetPosition(5);
    EXPECT_EQ(f.ud->Position(), 5);
}

TEST(ControlEvents, ProgressBarStepsAndWraps) {
    TProgressBar bar(nullptr);
    struct Case {
        int from;
        int step;
        int to;
    };
    // StepIt goes round only when it passes the limit: 90 + 10 stops at exactly 100, while 95 + 10
    // = 105 becomes 5 and 100 + 10 = 110 becomes 10.
    const Case cases[] = {{0, 10, 10}, {90, 10, 100}, {95, 10, 5}, {100, 10, 10}};
    for (const Case& c : cases) {
        bar.SetPosition(c.from);
        bar.Step = c.step;
        bar.StepIt();
        EXPECT_EQ(bar.Position(), c.to) << c.from << "+" << c.step;
    }
    bar.SetPosition(50);
    bar.StepBy(80);
    // StepBy does not wrap, unlike StepIt: 50 + 80 is held at 100, and the step of -500 stops at
    // 0.
    EXPECT_EQ(bar.Position(), 100);
    bar.StepBy(-500);
    EXPECT_EQ(bar.Position(), 0);
    bar.SetMax(20);
    bar.SetPosition(30);
    EXPECT_EQ(bar.Position(), 20);
}

TEST(ControlEvents, MultiLineCaptionsWrapWhenCreateParamsAskForIt) {
    struct Tall : TCheckBox {
        using TCheckBox::TCheckBox;
        void CreateParams(TCreateParams& p) override {
            TCheckBox::CreateParams(p);
            // Added after the base class has set its style, so the standard check box bits remain
            // and only the wrapping and the placement at the top are new.
            p.Style |= BS_MULTILINE | BS_TOP;
        }
    };
    TForm form(nullptr);
    auto* one = new TCheckBox(&form);
    TCheckBox* tall = new Tall(&form);
    for (TCheckBox* c : {one, tall}) {
        c->SetParent(&form);
        c->SetBounds(0, 0, 80, 60);
        c->SetCaption("a caption long enough to wrap over three lines");
    }
    form.Show();
    // The wrapped caption is a QLabel inside the check box's widget; the plain check box beside it
    // has none. The ASSERT is there because the label is dereferenced right after it.
    QLabel* label = tall->Widget()->findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->wordWrap());
    EXPECT_EQ(label->text(), "a caption long enough to wrap over three lines");
    EXPECT_EQ(one->Widget()->findChild<QLabel*>(), nullptr);
    // A click on the caption clicks the box.
    Controls::Press(tall->Widget(), QPoint(60, 40));
    EXPECT_TRUE(tall->Checked());
}

} // namespace
